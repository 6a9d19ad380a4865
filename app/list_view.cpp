#include "app/list_view.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include "app/row_delegate.h"
#include "app/scroll_bar.h"

namespace repository {

ListView::ListView(ListModel& model, QWidget* parent) : QTableView(parent), model_(model) {
  setModel(&model);
  setItemDelegate(new RowDelegate(this));
  // A refill paints the scroll bars again; these do it without handing work to other threads.
  setVerticalScrollBar(new StripPaintedScrollBar(Qt::Vertical, this));
  setHorizontalScrollBar(new StripPaintedScrollBar(Qt::Horizontal, this));
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);  // Tab leaves the list for the next control
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  setSortingEnabled(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);

  // Every row is as tall as one line of text: the table then places rows by arithmetic, where a
  // view that measured each row would walk all of them at every refill.
  QHeaderView* rows = verticalHeader();
  rows->hide();
  rows->setMinimumSectionSize(1);
  rows->setSectionResizeMode(QHeaderView::Fixed);
  fitRowHeightToText();

  QHeaderView* columns = horizontalHeader();
  columns->setSectionsClickable(false);
  columns->setHighlightSections(false);
  columns->setSortIndicatorShown(false);
  columns->setSectionsMovable(false);
  columns->setStretchLastSection(false);
  columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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
  QHeaderView* header = horizontalHeader();
  // A header that draws itself finds where a resized section now stands, from the first section
  // on, at every resize; one that does not leaves that to its next layout, once.
  const bool updating = header->updatesEnabled();
  header->setUpdatesEnabled(false);
  for (int i = std::max(first, 0); i <= last && static_cast<std::size_t>(i) < columns.size(); ++i)
    header->resizeSection(i, columns[static_cast<std::size_t>(i)].width);
  header->setUpdatesEnabled(updating);
}

// The height the item delegate asks for one line of text in the view's font and style.
void ListView::fitRowHeightToText() {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.features |= QStyleOptionViewItem::HasDisplay;
  option.text = QStringLiteral("Xg");
  const int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, {}, this).height();
  verticalHeader()->setDefaultSectionSize(std::max(height, 1));
}

bool ListView::event(QEvent* event) {
  const bool handled = QTableView::event(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
    fitRowHeightToText();
  return handled;
}

// Keys move among rows, as in a list: Home and End go to the first and the last row, and Left
// and Right scroll the columns sideways instead of moving to another cell.
QModelIndex ListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  switch (cursorAction) {
    case MoveHome:
    case MoveEnd:
      return QTableView::moveCursor(cursorAction, modifiers | Qt::ControlModifier);
    case MoveLeft:
    case MoveRight: {
      QScrollBar* sideways = horizontalScrollBar();
      const int step = sideways->singleStep();
      sideways->setValue(sideways->value() + (cursorAction == MoveLeft ? -step : step));
      return currentIndex();
    }
    default:
      return QTableView::moveCursor(cursorAction, modifiers);
  }
}

// Only the left button selects and opens; the others, and moving with a button held down, are
// left to no one, so the selection stays as it was.
void ListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressedAt_ = event->position().toPoint();
  QTableView::mousePressEvent(event);
}

// A press on the selected row leaves the selection to the release, so that the row can be
// dragged; a release over another row would then select that one. The release is taken where
// the press was, which ends the press as Qt expects and selects nothing new.
void ListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (indexAt(event->position().toPoint()) == indexAt(pressedAt_)) {
    QTableView::mouseReleaseEvent(event);
    return;
  }
  QMouseEvent atPress(event->type(), QPointF(pressedAt_), mapToGlobal(QPointF(pressedAt_)),
                      event->button(), event->buttons(), event->modifiers());
  QTableView::mouseReleaseEvent(&atPress);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) QTableView::mouseDoubleClickEvent(event);
}

void ListView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) QTableView::mouseMoveEvent(event);
}

}  // namespace repository
