#include "app/list_view.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace repository {

ListView::ListView(ListModel& model, QWidget* parent) : QTreeView(parent), model_(model) {
  setModel(&model);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  setSortingEnabled(false);
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);

  QHeaderView* columns = header();
  columns->setSectionsClickable(false);
  columns->setSortIndicatorShown(false);
  columns->setSectionsMovable(false);
  columns->setStretchLastSection(false);
  columns->setMinimumSectionSize(0);
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setMaximumSectionSize(ListModel::kMaxColumnWidth);

  connect(&model, &QAbstractItemModel::columnsInserted, this,
          [this](const QModelIndex&, int first, int last) { applyModelWidths(first, last); });
  // A refill resets the model. The header keeps its sections, and so the user's widths, through
  // a reset that leaves the columns alone; columns rebuilt within one take their new widths.
  connect(&model, &QAbstractItemModel::modelAboutToBeReset, this,
          [this] { generationBeforeReset_ = model_.columnGeneration(); });
  connect(&model, &QAbstractItemModel::modelReset, this, [this] {
    if (model_.columnGeneration() != generationBeforeReset_)
      applyModelWidths(0, model_.columnCount() - 1);
  });
  applyModelWidths(0, model.columnCount() - 1);
}

int ListView::selectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

void ListView::applyModelWidths(int first, int last) {
  const auto& columns = model_.columns();
  for (int i = std::max(first, 0); i <= last && static_cast<std::size_t>(i) < columns.size(); ++i)
    header()->resizeSection(i, columns[static_cast<std::size_t>(i)].width);
}

// Only the left button selects and opens; the others, and moving with a button held down, are
// left to no one, so the selection stays as it was.
void ListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressedAt_ = event->position().toPoint();
  QTreeView::mousePressEvent(event);
}

// A press on the selected row leaves the selection to the release, so that the row can be
// dragged; a release over another row would then select that one. The release is taken where
// the press was, which ends the press as Qt expects and selects nothing new.
void ListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (indexAt(event->position().toPoint()) == indexAt(pressedAt_)) {
    QTreeView::mouseReleaseEvent(event);
    return;
  }
  QMouseEvent atPress(event->type(), QPointF(pressedAt_), mapToGlobal(QPointF(pressedAt_)),
                      event->button(), event->buttons(), event->modifiers());
  QTreeView::mouseReleaseEvent(&atPress);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) QTreeView::mouseDoubleClickEvent(event);
}

void ListView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) QTreeView::mouseMoveEvent(event);
}

}  // namespace repository
