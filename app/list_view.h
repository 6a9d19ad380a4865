#pragma once
// The list view of the test window: the model's rows under column headers, at most one selected,
// by a left click anywhere in the row or the arrow keys. Header clicks, other mouse buttons and
// drags change nothing; dragged column widths last until the columns are rebuilt. Rows are one
// line of text each and all equally tall, so a refill lays out no row by row: the view is a table
// without grid lines or row headers that behaves as a list of rows.

#include <QTableView>

#include "app/list_model.h"

namespace repository {

class ListView final : public QTableView {
 public:
  // `model` must outlive the view.
  ListView(ListModel& model, QWidget* parent);

  // The index of the selected row, -1 when none is.
  int selectedRow() const;

 protected:
  bool event(QEvent* event) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void applyModelWidths(int first, int last);
  void fitRowHeightToText();

  ListModel& model_;
  QPoint pressedAt_;
  unsigned generationBeforeReset_ = 0;
};

}  // namespace repository
