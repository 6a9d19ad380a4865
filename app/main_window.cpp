#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QScreen>
#include <QSignalBlocker>

#include "app/qt_text.h"

namespace repository {

namespace {

// The clear button's click; the loop acts alike on any event of the button.
constexpr int kButtonClick = 0;

template <typename Control>
Control* place(Control* control, int x, int y, int width, int height) {
  control->setGeometry(x, y, width, height);
  control->show();  // children added to a visible window stay hidden until shown
  return control;
}

}  // namespace

QPoint centredPosition(QSize screen, QSize outer) {
  const auto centre = [](int screenSide, int outerSide) {
    return outerSide > screenSide ? 0 : (screenSide - outerSide) / 2;
  };
  return {centre(screen.width(), outer.width()), centre(screen.height(), outer.height())};
}

MainWindow::MainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Repository Test"));
  setFixedSize(kClientSize);
}

void MainWindow::open() {
  // The frame is known once the platform window exists; before it is mapped some window systems
  // report none, and then the client size stands for the outer size.
  winId();
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->geometry();
    move(area.topLeft() + centredPosition(area.size(), frameGeometry().size()));
  }
  setWindowState(Qt::WindowNoState);
  show();
  raise();
  activateWindow();
}

void MainWindow::createListView() {
  model_.insertColumn(0, u"", 0);
  listView_ = place(new ListView(model_, this), 0, 30, 600, 570);
  // Qt reports a move of the selection from one row to another as one change, which is how the
  // loop is to see it; a refill resets the selection without reporting it.
  connect(listView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { dispatch(Event::control(kListView, kChange)); });
  // Only a left double click on a row reaches this: ListView keeps the other buttons from it.
  connect(listView_, &QAbstractItemView::doubleClicked, this,
          [this] { dispatch(Event::control(kListView, kLeftDoubleClick)); });
}

void MainWindow::createSearchControls() {
  label_ = place(new QLabel(QStringLiteral("Search:"), this), 515, 7, 50, 18);
  label_->setTextFormat(Qt::PlainText);  // an ampersand is shown, never taken as a mnemonic
  label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label_->setFocusPolicy(Qt::NoFocus);

  searchField_ = place(new QLineEdit(this), 570, 5, 200, 20);
  searchField_->setFrame(true);
  // Every change of the text is an event, whatever made it: typing, pasting, cutting, undoing,
  // dropping, an input method. The loop's own setSearchText is silenced in place.
  connect(searchField_, &QLineEdit::textChanged, this,
          [this] { dispatch(Event::control(kSearchField, kChange)); });

  clearButton_ = place(new QPushButton(QStringLiteral("X"), this), 775, 5, 20, 20);
  clearButton_->setAutoDefault(false);
  connect(clearButton_, &QPushButton::clicked, this,
          [this] { dispatch(Event::control(kClearButton, kButtonClick)); });

  imageView_ = place(new ImageView(this), 610, 30, 180, 500);

  setTabOrder(listView_, searchField_);
  setTabOrder(searchField_, clearButton_);
}

QWidget* MainWindow::gadget(int number) const {
  switch (number) {
    case kListView:
      return listView_;
    case kSearchField:
      return searchField_;
    case kClearButton:
      return clearButton_;
    case kImageView:
      return imageView_;
    default:
      return nullptr;
  }
}

void MainWindow::suspendRedraw() {
  if (redrawSuspended_) return;
  redrawSuspended_ = true;
  setUpdatesEnabled(false);
  model_.beginBatch();
}

void MainWindow::resumeRedraw() {
  if (!redrawSuspended_) return;
  redrawSuspended_ = false;
  model_.endBatch();
  // The list is laid out at once rather than at the next turn of the event loop, so that the
  // repaint that ends a refill draws the new rows in their places and leaves nothing to paint
  // again afterwards.
  if (listView_) listView_->doItemsLayout();
  setUpdatesEnabled(true);
}

void MainWindow::repaintNow() {
  // Qt paints through a backing store, so nothing is erased before it is drawn over. The update
  // is delivered at once, together with those that resuming the redrawing has just asked for
  // the controls: one pass paints each of them once.
  update();
  QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

int MainWindow::selectedRow() {
  return listView_ ? listView_->selectedRow() : -1;
}

const mod* MainWindow::rowItem(int row) {
  return model_.item(row);
}

Text MainWindow::searchText() {
  if (!searchField_) return {};
  return fromQString(searchField_->text());
}

void MainWindow::setSearchText(TextView text) {
  if (!searchField_) return;
  const QSignalBlocker silence(searchField_);
  searchField_->setText(toQString(text));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  if (!loop_ || !loop_->handle(Event::closeRequest())) QCoreApplication::quit();
}

// How Qt's delivery maps onto the loop. Qt waits for the next event itself and hands each to the
// widget it concerns; the loop sees the ones it acts on as control events: a change of the list's
// selection (768), a left double click on a row (2), a click of the clear button, and each
// change of the search field's text (768). After each of them the loop compares the search text
// with the last filtered text. Input, painting, focus changes and the like are not passed on:
// the comparison after them would always find the text unchanged, because the field's text
// changes only through an edit, which reports itself, or through the loop's own clearing, which
// the same turn compares. So comparing after these events is comparing after every event.
void MainWindow::dispatch(const Event& event) {
  if (loop_) loop_->handle(event);
}

}  // namespace repository
