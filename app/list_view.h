#pragma once
// The list view of the test window: a report-style list of the model's rows with column headers,
// one selected row at most, selected by a left click anywhere in it or the arrow keys. Header
// clicks do nothing; the user may drag column widths, which last until the columns are rebuilt.
// Other mouse buttons and drags change nothing.

#include <QTreeView>
#include <functional>

#include "app/list_model.h"

namespace repository {

class ListView final : public QTreeView {
 public:
  // `model` must outlive the view.
  ListView(ListModel& model, QWidget* parent);

  // The index of the selected row, -1 when none is.
  int selectedRow() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void applyModelWidths(int first, int last);

  ListModel& model_;
  QPoint pressedAt_;
  unsigned generationBeforeReset_ = 0;
};

}  // namespace repository
