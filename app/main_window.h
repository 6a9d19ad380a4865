#pragma once
// The test window "Repository Test" with its list view (gadget 0), "Search:" label, search field
// (1), clear button (2) and image view (3), built in stages between the module's registrations.
// From attachLoop on, close requests and control events go to the event loop.

#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QPushButton>
#include <QSize>
#include <QWidget>

#include "app/event_loop.h"
#include "app/image_view.h"
#include "app/list_model.h"
#include "app/list_view.h"

namespace repository {

// The top-left corner that centres a window of outer size `outer` on a screen of size `screen`:
// half the difference, rounded down, and 0 where the window is larger than the screen.
QPoint centredPosition(QSize screen, QSize outer);

class MainWindow final : public QWidget, public LoopWindow {
 public:
  static constexpr QSize kClientSize{800, 600};

  // The window without controls, not yet shown.
  MainWindow();

  // Centres the window on its screen, shows it normally and activates it.
  void open();
  // The list view, with one untitled column of width 0 and no rows.
  void createListView();
  // The label, the search field, the clear button and the image view, in this order.
  void createSearchControls();
  // From here on events go to `loop`, which must outlive the window or be detached by null.
  void attachLoop(EventLoop* loop) { loop_ = loop; }

  // The control under a gadget number, null while it does not exist.
  QWidget* gadget(int number) const;

  ListModel& listModel() { return model_; }
  ListView* listView() const { return listView_; }
  QLabel* label() const { return label_; }
  QLineEdit* searchField() const { return searchField_; }
  QPushButton* clearButton() const { return clearButton_; }
  ImageView* imageView() const { return imageView_; }

  // Redrawing of the whole window. While it is suspended, changes to the list are gathered into
  // one model reset that ends when it resumes.
  void suspendRedraw();
  void resumeRedraw();
  // Invalidates the whole window and repaints it at once.
  void repaintNow();

  // LoopWindow.
  int selectedRow() override;
  const mod* rowItem(int row) override;
  Text searchText() override;
  void setSearchText(TextView text) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void dispatch(const Event& event);

  ListModel model_;
  ListView* listView_ = nullptr;
  QLabel* label_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  ImageView* imageView_ = nullptr;
  EventLoop* loop_ = nullptr;
  bool redrawSuspended_ = false;
};

}  // namespace repository
