// The test window's shape: its frame and place, its controls with their numbers, places and
// behaviour as built, the keyboard focus order, and which numbers the GUI port accepts when.

#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <memory>

#include "app/qt_gui.h"
#include "tests/app/test_window.h"

namespace repository {
namespace {

using tests::namedMod;
using tests::TestWindow;

// Each axis gives (screen - outer) / 2, with integer division rounding down, and never less than
// 0; for example a 1024x480 screen and an 806x629 frame give (1024-806)/2 = 109 across and 0 down,
// because the frame is taller than the screen.
TEST(CentredPosition, HalvesTheRoomLeftRoundingDownAndNeverGoesNegative) {
  const struct {
    QSize screen, outer;
    QPoint expected;
  } cases[] = {
      {{1920, 1080}, {806, 629}, {557, 225}},  // (1920-806)/2 = 557, (1080-629)/2 = 225.5 -> 225
      {{800, 600}, {800, 600}, {0, 0}},
      {{801, 601}, {800, 600}, {0, 0}},
      {{803, 603}, {800, 600}, {1, 1}},
      {{640, 480}, {806, 629}, {0, 0}},  // larger than the screen both ways
      {{1024, 480}, {806, 629}, {109, 0}},
      {{0, 0}, {806, 629}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("%1x%2").arg(c.screen.width()).arg(c.screen.height()).toStdString());
    EXPECT_EQ(centredPosition(c.screen, c.outer), c.expected);
  }
}

// Equal minimum and maximum sizes fix the window at 800x600, and the flags allow the title, system
// menu, close and minimise buttons but not maximise.
TEST(MainWindow, IsAFixedTitledWindowCentredOnItsScreenAndActive) {
  TestWindow t({namedMod("Alpha")});
  MainWindow& window = t.window;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Repository Test"));
  EXPECT_EQ(window.size(), QSize(800, 600));
  EXPECT_EQ(window.minimumSize(), QSize(800, 600));
  EXPECT_EQ(window.maximumSize(), QSize(800, 600));
  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window.windowState(), Qt::WindowNoState);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(QApplication::activeWindow(), &window);
  const QRect screen = window.screen()->geometry();
  // The frame geometry, title bar and borders included, is what gets centred, so the client area
  // sits below the exact centre.
  EXPECT_EQ(window.frameGeometry().topLeft(),
            screen.topLeft() + centredPosition(screen.size(), window.frameGeometry().size()));
}

// Children are compared in the order the window holds them, which follows creation: list, label,
// field, button, image view.
TEST(MainWindow, HoldsItsControlsInCreationOrderAtTheirPlaces) {
  TestWindow t({namedMod("Alpha")});
  MainWindow& window = t.window;
  const std::vector<QWidget*> expectedOrder = {window.listView(), window.label(),
                                               window.searchField(), window.clearButton(),
                                               window.imageView()};
  std::vector<QWidget*> children;
  for (QObject* child : window.children())
    if (auto* widget = qobject_cast<QWidget*>(child)) children.push_back(widget);
  EXPECT_EQ(children, expectedOrder);

  const struct {
    const char* name;
    QWidget* control;
    // The label has no gadget number, so window.gadget is not asked about it.
    int gadget;  // -1: none
    QRect geometry;
    Qt::FocusPolicy focus;
  } cases[] = {
      {"list view", window.listView(), 0, {0, 30, 600, 570}, Qt::StrongFocus},
      {"label", window.label(), -1, {515, 7, 50, 18}, Qt::NoFocus},
      {"search field", window.searchField(), 1, {570, 5, 200, 20}, Qt::StrongFocus},
      {"clear button", window.clearButton(), 2, {775, 5, 20, 20}, Qt::StrongFocus},
      {"image view", window.imageView(), 3, {610, 30, 180, 500}, Qt::NoFocus},
  };
  // Each control's place, visibility and focus policy are checked, and for those with a number,
  // that window.gadget gives the same widget.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.control->geometry(), c.geometry);
    EXPECT_TRUE(c.control->isVisible());
    EXPECT_EQ(c.control->focusPolicy(), c.focus);
    if (c.gadget >= 0) {
      EXPECT_EQ(window.gadget(c.gadget), c.control);
    }
  }
}

TEST(MainWindow, ControlsBehaveAsBuilt) {
  TestWindow t({namedMod("Alpha"), namedMod("Beta")});
  ListView& list = t.list();
  EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
  // Rows of equal height, no row headers and no grid lines: a plain list of rows.
  EXPECT_EQ(list.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
  EXPECT_TRUE(list.verticalHeader()->isHidden());
  EXPECT_FALSE(list.showGrid());
  EXPECT_FALSE(list.isSortingEnabled());
  EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(list.frameShadow(), QFrame::Sunken);
  EXPECT_FALSE(list.horizontalHeader()->isHidden());
  // Header sections that cannot be clicked or moved keep the columns in their configured order and
  // leave sorting off, while Interactive still lets the user drag widths.
  EXPECT_FALSE(list.horizontalHeader()->sectionsClickable());
  EXPECT_FALSE(list.horizontalHeader()->sectionsMovable());
  EXPECT_EQ(list.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
  // No check state for a cell means no row draws a check box.
  EXPECT_FALSE(t.window.listModel().index(0, 0).data(Qt::CheckStateRole).isValid());

  EXPECT_EQ(t.window.label()->text(), QStringLiteral("Search:"));
  EXPECT_EQ(t.window.label()->textFormat(), Qt::PlainText);  // an '&' is shown as itself
  EXPECT_TRUE(t.window.label()->alignment().testFlag(Qt::AlignRight));
  EXPECT_TRUE(t.window.searchField()->hasFrame());
  EXPECT_TRUE(t.window.searchField()->text().isEmpty());
  EXPECT_EQ(t.window.clearButton()->text(), QStringLiteral("X"));
}

// Tab passes over the label and the image view because their focus policy is NoFocus; forward it
// goes list, field, button and back to list, and Shift+Tab goes through index (3 - step) % 3, that
// is button, field, list.
TEST(MainWindow, TabAndShiftTabCycleThroughListFieldAndButton) {
  TestWindow t({namedMod("Alpha")});
  ASSERT_TRUE(QTest::qWaitForWindowActive(&t.window));
  QWidget* const cycle[] = {t.window.listView(), t.window.searchField(), t.window.clearButton()};
  cycle[0]->setFocus();
  for (int step = 1; step <= 3; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), cycle[step % 3]) << "Tab " << step;
  }
  for (int step = 1; step <= 3; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), cycle[(3 - step) % 3]) << "Shift+Tab " << step;
  }
}

// valid() writes "w" when window number 0 exists, then one character for each gadget number from
// -1 to 4, its digit when known and "-" otherwise.
TEST(QtGui, KnowsTheWindowAndEachControlOnlyWhileItExists) {
  QtGui gui;
  const auto valid = [&gui] {
    std::string numbers = gui.isWindow(0) ? "w" : "-";
    for (int gadget = -1; gadget <= 4; ++gadget)
      numbers += gui.isGadget(gadget) ? std::to_string(gadget) : "-";
    return numbers;
  };
  EXPECT_EQ(valid(), "-------");
  auto window = std::make_unique<MainWindow>();
  gui.setWindow(window.get());
  // Only number 0 names the window.
  EXPECT_FALSE(gui.isWindow(1));
  EXPECT_EQ(valid(), "w------");
  window->createListView();
  // Creating the list makes number 0 valid; the search controls then add 1, 2 and 3, the image
  // view included, while -1 and 4 stay unknown.
  EXPECT_EQ(valid(), "w-0----");
  window->createSearchControls();
  EXPECT_EQ(valid(), "w-0123-");
  // Destroying the window makes the window and every gadget unknown to the port again.
  window.reset();
  EXPECT_EQ(valid(), "-------");
  // Calls with a number that names nothing return without doing anything.
  gui.removeAllRows(0);  // on nothing: no effect, no crash
  gui.suspendRedraw(0);
  gui.resumeRedraw(0);
}

// Before any columns are registered, the list holds a single column with an empty title and zero
// width, and no rows.
TEST(QtGui, StartsTheListWithOneUntitledColumnOfWidthZero) {
  MainWindow window;
  QtGui gui;
  gui.setWindow(&window);
  window.createListView();
  const auto& columns = window.listModel().columns();
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns[0].title, u"");
  EXPECT_EQ(window.listView()->horizontalHeader()->sectionSize(0), 0);
  EXPECT_EQ(window.listModel().rowCount(), 0);
}

}  // namespace
}  // namespace repository
