// The test window driven as a user drives it, through Qt Test's simulated input, with the real
// module behind it: what reaches filterMods, displayThumbnail and the browser, and when.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>
#include <filesystem>
#include <random>

#include "repository/platform/image.h"
#include "tests/app/test_window.h"
#include "tests/support/scripted_server.h"

namespace repository {
namespace {

using tests::Calls;
using tests::namedMod;
using tests::PlainMod;
using tests::readBytes;
using tests::TestWindow;

// Beta sits at index 2, the row the selection and double-click tests use, and only Alpha and
// Alabama begin with "al", so a search for it leaves two rows.
std::vector<PlainMod> fiveMods() {
  return {namedMod("Alpha"), namedMod("Alabama"), namedMod("Beta"), namedMod("Gamma"),
          namedMod("Delta")};
}

// The order the list shows with no filter, which is the order fiveMods gives; tests that end with
// an empty search compare names() with it.
const std::vector<std::string> kAllNames = {"Alpha", "Alabama", "Beta", "Gamma", "Delta"};

std::string thumbnailOf(const std::string& name) {
  return "displayThumbnail(http://127.0.0.1:1/t/" + name + ".png)";
}

// Each key here yields one filterMods call carrying the field's whole text, not the key alone: "a"
// then "l" give "a" and "al", and two backspaces give "a" and then the empty text, which brings
// back all five rows.
TEST(WindowEvents, TypingAndDeletingRefilterAfterEachCharacter) {
  TestWindow t(fiveMods());
  QLineEdit& field = *t.window.searchField();
  QTest::keyClicks(&field, "a");
  QTest::keyClicks(&field, "l");
  EXPECT_EQ(t.calls, (Calls{"filterMods(a)", "filterMods(al)"}));
  EXPECT_EQ(t.names(), (std::vector<std::string>{"Alpha", "Alabama"}));

  // Cleared so that only the calls of the deletions are compared.
  t.calls.clear();
  QTest::keyClick(&field, Qt::Key_Backspace);
  QTest::keyClick(&field, Qt::Key_Backspace);
  EXPECT_EQ(t.calls, (Calls{"filterMods(a)", "filterMods()"}));
  EXPECT_EQ(t.names(), kAllNames);
}

// Typing "AL" over "al" shows the same two rows, so the matching ignores case, yet each change of
// the text is still sent to filterMods.
TEST(WindowEvents, AChangeOfCaseAloneRefiltersAgain) {
  TestWindow t(fiveMods());
  QLineEdit& field = *t.window.searchField();
  QTest::keyClicks(&field, "al");
  // With the text selected, the first typed key replaces it, giving "A" rather than "alA".
  field.selectAll();
  QTest::keyClicks(&field, "AL");
  EXPECT_EQ(t.calls, (Calls{"filterMods(a)", "filterMods(al)", "filterMods(A)", "filterMods(AL)"}));
  EXPECT_EQ(t.names(), (std::vector<std::string>{"Alpha", "Alabama"}));
}

// A paste is one edit of the field, so filterMods is called once with the pasted text, its doubled
// blank kept as it was.
TEST(WindowEvents, APasteRefiltersOnceWithTheWholeText) {
  TestWindow t(fiveMods());
  QGuiApplication::clipboard()->setText(QStringLiteral("alpha  al"));
  QTest::keyClick(t.window.searchField(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(t.calls, (Calls{"filterMods(alpha  al)"}));
  EXPECT_EQ(t.names(), (std::vector<std::string>{"Alpha"}));
}

// The click gives no call when the field is already empty and one call with the empty text
// otherwise, blanks included; in each case the field ends empty and all five rows show.
TEST(WindowEvents, TheClearButtonEmptiesTheFieldAndRefillsInTheSameTurn) {
  const struct {
    const char* name;
    const char* typed;
    Calls calls;  // of the click alone
  } cases[] = {
      {"empty field: the list is left alone", "", {}},
      {"abc", "abc", {"filterMods()"}},
      {"only blanks", "  ", {"filterMods()"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow t(fiveMods());
    QTest::keyClicks(t.window.searchField(), c.typed);
    // Only the click's own calls are compared, not those of the typing.
    t.calls.clear();
    QTest::mouseClick(t.window.clearButton(), Qt::LeftButton);
    EXPECT_EQ(t.calls, c.calls);
    EXPECT_EQ(t.window.searchField()->text(), QString());
    EXPECT_EQ(t.names(), kAllNames);
  }
}

// A second click on the row already selected (row 2, Beta) adds no call, so the thumbnail is asked
// for once.
TEST(WindowEvents, SelectingARowShowsItsThumbnailOnce) {
  TestWindow t(fiveMods());
  t.clickRow(2);
  t.clickRow(2);
  EXPECT_EQ(t.calls, (Calls{thumbnailOf("Beta")}));
  EXPECT_EQ(t.window.selectedRow(), 2);
}

// The click selects row 0, then Down, Down, Up reach rows 1, 2 and 1; a row reached again by key
// (Alabama) is asked for again, unlike a second click on the selected row.
TEST(WindowEvents, ArrowKeysShowTheThumbnailOfEachRowReached) {
  TestWindow t(fiveMods());
  t.clickRow(0);
  QTest::keyClick(&t.list(), Qt::Key_Down);
  QTest::keyClick(&t.list(), Qt::Key_Down);
  QTest::keyClick(&t.list(), Qt::Key_Up);
  EXPECT_EQ(t.calls, (Calls{thumbnailOf("Alpha"), thumbnailOf("Alabama"), thumbnailOf("Beta"),
                            thumbnailOf("Alabama")}));
}

// Only http and https addresses, in either case of the scheme, reach the opener; an empty address,
// a file, a script or a bare path gives no call. A double click on an unselected row first selects
// it, so its thumbnail call comes before the open.
TEST(WindowEvents, ADoubleClickOpensTheWebPageOfTheRow) {
  const struct {
    const char* name;
    const char* url;
    bool selectedBefore;
    Calls calls;
  } cases[] = {
      {"unselected row: selected first, then opened",
       "http://example.org/m/1",
       false,
       {thumbnailOf("Beta"), "openUrl(http://example.org/m/1)"}},
      {"the selected row: only opened",
       "HTTPS://example.org/m/1",
       true,
       {"openUrl(HTTPS://example.org/m/1)"}},
      {"empty url", "", true, {}},
      {"a local file", "file:///etc/passwd", true, {}},
      {"script", "javascript:alert(1)", true, {}},
      {"a program", "/usr/bin/xterm", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PlainMod> mods = fiveMods();
    // Row 2, Beta, gets the address under test; the other rows keep the pages namedMod gives them.
    mods[2].url = fromUtf8(c.url);
    TestWindow t(std::move(mods));
    if (c.selectedBefore) t.clickRow(2);
    t.calls.clear();
    // Taken before the double click so that, for a row already selected, the log can be checked to
    // have gained nothing, the refused addresses included.
    const std::string logBefore = readBytes("output.log");
    QTest::mouseDClick(t.list().viewport(), Qt::LeftButton, {}, t.rowCentre(2));
    EXPECT_EQ(t.calls, c.calls);
    if (c.selectedBefore) {
      EXPECT_EQ(readBytes("output.log"), logBefore);
    }
  }
}

// The whole path of a selection: the module fetches, loads and caches the picture and the image
// view shows it; a row without a thumbnail leaves it there.
TEST(WindowEvents, SelectingARowShowsItsThumbnailFromTheServer) {
  // Row 0 gets a tall picture and row 2 a small one, both served from the loopback server; row 1
  // gets no thumbnail at all.
  tests::ScriptedServer server(
      {{"/tall.png", tests::Reply::ok(readBytes(SAMPLE_SITE_DIR "/thumbs/tall.png"))},
       {"/small.png", tests::Reply::ok(readBytes(TEST_DATA_DIR "/images/png-rgba.png"))}});
  std::vector<PlainMod> mods = fiveMods();
  mods[0].thumbnail = server.url("/tall.png");
  mods[1].thumbnail = u"";
  mods[2].thumbnail = server.url("/small.png");
  TestWindow t(std::move(mods));
  ImageView& view = *t.window.imageView();

  t.clickRow(0);
  EXPECT_EQ(view.geometry(), QRect(610, 30, 100, 800));  // cut off by the window's bottom edge
  t.clickRow(1);
  // Row 1 has no thumbnail, so the view keeps the tall picture's geometry and the log gains the
  // "not defined" error checked below.
  EXPECT_EQ(view.geometry(), QRect(610, 30, 100, 800));
  t.clickRow(2);
  // The small picture's own size, 4 by 2, at the same top-left corner.
  EXPECT_EQ(view.geometry(), QRect(610, 30, 4, 2));
  EXPECT_TRUE(view.picture().hasAlphaChannel());  // drawn blended over the background
  t.clickRow(0);                                  // shown from memory
  EXPECT_EQ(view.size(), QSize(100, 800));
  // Four selections but only two fetches: the empty thumbnail asks for nothing and the second
  // visit to row 0 is served from memory.
  EXPECT_EQ(server.requests().size(), 2u);

  const std::string log = readBytes("output.log");
  EXPECT_NE(log.find("repository::displayThumbnail - ERROR: thumbnail url not defined"),
            std::string::npos);
  EXPECT_NE(log.find("repository::displayThumbnail - display image #1 on gadget 3"),
            std::string::npos);
}

// Filtering empties the selection (selectedRow is -1) but leaves the image view with its picture
// and size.
TEST(WindowEvents, ARefillClearsTheSelectionAndKeepsThePicture) {
  TestWindow t(fiveMods());
  t.clickRow(1);
  // A 4 by 3 picture of 4 × 3 × 4 = 48 bytes, all 200, put straight into the image view so the
  // test knows what is shown before filtering.
  Image picture{4, 3, false, std::vector<std::uint8_t>(4 * 3 * 4, 200)};
  t.gui.setPicture(kImageView, picture);
  const QImage shown = t.window.imageView()->picture();
  t.calls.clear();

  QTest::keyClicks(t.window.searchField(), "a");
  EXPECT_EQ(t.calls, (Calls{"filterMods(a)"}));
  EXPECT_EQ(t.window.selectedRow(), -1);
  EXPECT_EQ(t.window.imageView()->picture(), shown);
  EXPECT_EQ(t.window.imageView()->size(), QSize(4, 3));
}

// Sends one mouse event straight to the widget, the button that changed given apart from the
// buttons held, so that drags can be built from a press, moves with the button held and a release;
// the global position is mapped from the widget's.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

// Each case starts from row 1 selected with the calls cleared and must end with no call, row 1
// still selected and the list in its first order, the header clicks included.
TEST(WindowEvents, OtherButtonsDragsAndHeaderClicksChangeNothing) {
  const struct {
    const char* name;
    void (*act)(TestWindow&);
  } cases[] = {
      {"right click on another row", [](TestWindow& t) { t.clickRow(3, Qt::RightButton); }},
      {"middle click on another row", [](TestWindow& t) { t.clickRow(3, Qt::MiddleButton); }},
      {"right double click",
       [](TestWindow& t) {
         QTest::mouseDClick(t.list().viewport(), Qt::RightButton, {}, t.rowCentre(1));
         QTest::mouseDClick(t.list().viewport(), Qt::RightButton, {}, t.rowCentre(3));
       }},
      {"left drag from the selected row to another",
       [](TestWindow& t) {
         QWidget* viewport = t.list().viewport();
         // A press on the selected row, moves over rows 2 and 4 with the left button held, and a
         // release on row 4; the selection must not follow the drag.
         sendMouse(viewport, QEvent::MouseButtonPress, t.rowCentre(1), Qt::LeftButton,
                   Qt::LeftButton);
         sendMouse(viewport, QEvent::MouseMove, t.rowCentre(2), Qt::NoButton, Qt::LeftButton);
         sendMouse(viewport, QEvent::MouseMove, t.rowCentre(4), Qt::NoButton, Qt::LeftButton);
         sendMouse(viewport, QEvent::MouseButtonRelease, t.rowCentre(4), Qt::LeftButton,
                   Qt::NoButton);
       }},
      {"right drag",
       [](TestWindow& t) {
         QWidget* viewport = t.list().viewport();
         sendMouse(viewport, QEvent::MouseButtonPress, t.rowCentre(3), Qt::RightButton,
                   Qt::RightButton);
         sendMouse(viewport, QEvent::MouseMove, t.rowCentre(4), Qt::NoButton, Qt::RightButton);
         sendMouse(viewport, QEvent::MouseButtonRelease, t.rowCentre(4), Qt::RightButton,
                   Qt::NoButton);
       }},
      {"header click",
       [](TestWindow& t) {
         QHeaderView* header = t.list().horizontalHeader();
         // A point 20 pixels into the first section, half way down the header, that is on the
         // first column's heading.
         const QPoint name(header->sectionViewportPosition(0) + 20, header->height() / 2);
         QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name);
         QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, name);
       }},
      {"clicks on the image view and the label",
       [](TestWindow& t) {
         // Clicks outside the list view, on the picture and on the label, must give no call
         // either.
         QTest::mouseDClick(t.window.imageView(), Qt::LeftButton);
         QTest::mouseClick(t.window.label(), Qt::RightButton);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow t(fiveMods());
    t.clickRow(1);
    t.calls.clear();
    c.act(t);
    EXPECT_EQ(t.calls, Calls{});
    EXPECT_EQ(t.window.selectedRow(), 1);
    EXPECT_EQ(t.names(), kAllNames);
  }
}

// A catalogue and a search that a careless list would choke on still leave a working window.
TEST(WindowEvents, BadInputKeepsTheWindowWorking) {
  // A million-character name ending in a line feed and a name made of several line feeds check how
  // long and multi-line texts are cut into cells.
  std::vector<PlainMod> mods = fiveMods();
  mods[0].name = Text(1'000'000, u'x') + u"\nsecond line";
  mods[1].name = u"line\nfeeds\n\nin a name";
  mods[1].author_name = Text(200'000, u'\xD83D');  // lone high surrogates
  mods[2] = PlainMod{};                            // every field empty
  TestWindow t(std::move(mods));
  EXPECT_EQ(t.window.listModel().rowCount(), 5);
  const QString cut = t.window.listModel().index(0, 0).data().toString();
  // The million-character first cell is cut to kMaxCellUnits UTF-16 units.
  EXPECT_EQ(cut.size(), static_cast<qsizetype>(kMaxCellUnits));
  // The text after the first name's line feed is expected in the row's second cell.
  EXPECT_EQ(t.window.listModel().index(0, 1).data().toString(), QStringLiteral("second line"));
  // Paints at once so that drawing these rows runs inside the test.
  t.window.repaint();

  // Ten thousand characters are pasted whole: the field keeps them all, filterMods gets them in
  // one call, and they match no row.
  const QString pasted = QString(10'000, QLatin1Char('y'));
  QGuiApplication::clipboard()->setText(pasted);
  QTest::keyClick(t.window.searchField(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(t.window.searchField()->text(), pasted);
  EXPECT_EQ(t.calls, (Calls{"filterMods(" + pasted.toStdString() + ")"}));
  EXPECT_EQ(t.window.listModel().rowCount(), 0);
  // With the list empty, a click and a double click at (5, 5) hit no row and must not disturb the
  // loop; the clear button then brings back all five rows.
  t.clickRow(0);  // no rows: a click on nothing
  QTest::mouseDClick(t.list().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(t.window.clearButton(), Qt::LeftButton);
  EXPECT_EQ(t.window.listModel().rowCount(), 5);
}

TEST(WindowEvents, AHundredThousandModsFillTheListAndFollowEveryStep) {
  std::vector<PlainMod> mods;
  for (int i = 0; i < 100'000; ++i)
    mods.push_back(namedMod("mod" + std::to_string(i)));
  TestWindow t(std::move(mods));
  EXPECT_EQ(t.window.listModel().rowCount(), 100'000);
  t.clickRow(0);
  // End reaches the last row, 99,999, and adds its thumbnail call after mod0's.
  QTest::keyClick(&t.list(), Qt::Key_End);
  EXPECT_EQ(t.window.selectedRow(), 99'999);
  // Seven keys give seven filterMods calls; "mod4242" then leaves mod4242 and the ten names
  // mod42420 to mod42429, in catalogue order.
  QTest::keyClicks(t.window.searchField(), "mod4242");
  EXPECT_EQ(t.names(), (std::vector<std::string>{"mod4242", "mod42420", "mod42421", "mod42422",
                                                 "mod42423", "mod42424", "mod42425", "mod42426",
                                                 "mod42427", "mod42428", "mod42429"}));
  QTest::mouseClick(t.window.clearButton(), Qt::LeftButton);
  EXPECT_EQ(t.window.listModel().rowCount(), 100'000);
  EXPECT_EQ(t.calls.front(), thumbnailOf("mod0"));
  EXPECT_EQ(t.calls[1], thumbnailOf("mod99999"));
  EXPECT_EQ(t.calls.size(), 2u + 7u + 1u);  // two rows shown, seven keys typed, one clearing
}

// Random input on every control, with a fixed seed: nothing crashes, and after each step the
// list shows what the last filtered text selects and that text is the field's.
TEST(WindowEvents, RandomInputNeverBreaksTheLoop) {
  TestWindow t(fiveMods());
  // A fixed seed, so the same 300 steps run each time and a failing step can be found again by its
  // number.
  std::mt19937 random(7);
  // A number from 0 to n − 1, the remainder of the generator's output.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Up,    Qt::Key_Home,      Qt::Key_End,
                          Qt::Key_Tab,  Qt::Key_Space, Qt::Key_Backspace, Qt::Key_Return,
                          Qt::Key_A,    Qt::Key_L,     Qt::Key_PageDown,  Qt::Key_Delete};
  const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
  for (int step = 0; step < 300; ++step) {
    const int row = pick(6);  // 5 is past the last row
    // A row past the last one shown, whether row 5 or a row a filter removed, is aimed at the
    // fixed point (300, 500) instead.
    const QPoint at = row < t.window.listModel().rowCount() ? t.rowCentre(row) : QPoint(300, 500);
    // Cases 0 to 4 click, double-click or press keys on the list, the field and the clear button;
    // case 5 undoes the field's last edit, a change of text that comes from no key.
    switch (pick(6)) {
      case 0:
        QTest::mouseClick(t.list().viewport(), buttons[pick(3)], {}, at);
        break;
      case 1:
        QTest::mouseDClick(t.list().viewport(), buttons[pick(3)], {}, at);
        break;
      case 2:
        QTest::keyClick(&t.list(), keys[pick(std::size(keys))]);
        break;
      case 3:
        QTest::keyClick(t.window.searchField(), keys[pick(std::size(keys))]);
        break;
      case 4:
        QTest::mouseClick(t.window.clearButton(), buttons[pick(3)]);
        break;
      default:
        t.window.searchField()->undo();
        break;
    }
    const Text field = t.window.searchText();
    // After every step the loop must have filtered by the text the field holds; ASSERT stops at
    // the first step that breaks this and names it.
    ASSERT_EQ(t.loop.lastFilteredText(), field) << "step " << step;
  }
  for (const std::string& c : t.calls) {
    if (c.rfind("openUrl(", 0) == 0) {
      EXPECT_EQ(c.substr(0, 28), "openUrl(http://127.0.0.1:1/m");
    }
  }
}

}  // namespace
}  // namespace repository
