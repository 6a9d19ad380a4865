#pragma once
// The module's GUI port on Qt: window 0 is the test window and gadgets 0 to 3 its controls, each
// valid only while it exists. The port exists before the window, which start-up opens only once
// the catalogue has loaded; until then no number is valid.

#include <QPointer>

#include "app/main_window.h"
#include "repository/view/gui.h"

namespace repository {

class QtGui final : public Gui {
 public:
  // The window that the numbers refer to; forgotten by itself when the window is destroyed.
  void setWindow(MainWindow* window) { window_ = window; }

  bool isWindow(int window) override;
  bool isGadget(int gadget) override;
  void removeAllRows(int gadget) override;
  void removeColumn(int gadget, int position) override;
  void insertColumn(int gadget, int position, TextView title, int width) override;
  void insertColumns(int gadget, int position, std::span<const Heading> columns) override;
  void appendRow(int gadget, RowTexts& texts, std::size_t key, const mod* item) override;
  void suspendRedraw(int window) override;
  void resumeRedraw(int window) override;
  void repaint(int window) override;
  void setPicture(int gadget, const Image& picture) override;

 private:
  // The list model when `gadget` names the list view, else null.
  ListModel* list(int gadget);

  QPointer<MainWindow> window_;
};

}  // namespace repository
