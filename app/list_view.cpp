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
  // A refill resets the model; the user's widths stay unless the columns themselves changed.
  connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    widthsBeforeReset_.clear();
    for (int i = 0; i < header()->count(); ++i)
      widthsBeforeReset_.push_back(header()->sectionSize(i));
    generationBeforeReset_ = model_.columnGeneration();
  });
  connect(&model, &QAbstractItemModel::modelReset, this, [this] {
    if (model_.columnGeneration() != generationBeforeReset_ ||
        widthsBeforeReset_.size() != model_.columns().size()) {
      applyModelWidths(0, model_.columnCount() - 1);
      return;
    }
    for (std::size_t i = 0; i < widthsBeforeReset_.size(); ++i)
      header()->resizeSection(static_cast<int>(i), widthsBeforeReset_[i]);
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
  if (event->button() == Qt::LeftButton) QTreeView::mousePressEvent(event);
}

void ListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) QTreeView::mouseReleaseEvent(event);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) QTreeView::mouseDoubleClickEvent(event);
}

void ListView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) QTreeView::mouseMoveEvent(event);
}

}  // namespace repository
