// The list model and its view: cells cut at line feeds, a refill with redrawing suspended reaching
// the view as one reset, and the column widths: clamped, rebuilt from the configuration, and the
// user's own kept across refills.

#include "app/list_view.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTest>

#include <map>
#include <memory>

#include "app/main_window.h"
#include "app/qt_gui.h"
#include "app/scroll_bar.h"
#include "tests/app/test_window.h"
#include "tests/fakes/fixed_row_texts.h"

namespace repository {
namespace {

using tests::namedMod;
using tests::TestWindow;

// The pixels in which two images of one size differ.
int differingPixels(const QImage& a, const QImage& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      differing += a.pixel(x, y) != b.pixel(x, y);
  return differing;
}

TEST(ListModel, CutsARowTextIntoCellsAtLineFeeds) {
  const struct {
    const char16_t* text;
    int column;
    const char16_t* cell;
  } cases[] = {
      {u"a\nb\nc", 0, u"a"}, {u"a\nb\nc", 1, u"b"}, {u"a\nb\nc", 2, u"c"},
      {u"a\nb\nc", 3, u""},  {u"", 0, u""},         {u"\n\nx", 1, u""},
      {u"\n\nx", 2, u"x"},   {u"a\n", 1, u""},      {u"a\tb\r\n", 0, u"a\tb\r"},
      {u"a", -1, u"a"},  // no column before the first: the first cell
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.text) + " column " + std::to_string(c.column));
    EXPECT_EQ(cellOf(c.text, c.column), TextView(c.cell));
  }
}

TEST(ListModel, ShowsEachCellUnderItsColumnAndNoMoreThanAScreenfulOfOne) {
  ListModel model;
  model.insertColumn(0, u"A", 10);
  model.insertColumn(1, u"B", 10);
  const Text longCell = Text(kMaxCellUnits - 1, u'x') + u"\U0001F600" + u"tail";
  tests::FixedRowTexts texts({u"one\ntwo\nthree beyond the last column", longCell + u"\nshort"});
  model.appendRow(texts, 0, nullptr);
  model.appendRow(texts, 1, nullptr);
  EXPECT_EQ(texts.asked, 0);  // nothing is asked for before it is shown
  EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("one"));
  EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("two"));
  EXPECT_FALSE(model.index(0, 2).isValid());
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("B"));
  // Cut before the surrogate pair that straddles the limit, never inside it.
  EXPECT_EQ(model.index(1, 0).data().toString(),
            QString(static_cast<qsizetype>(kMaxCellUnits) - 1, 'x'));
  EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("short"));
}

// The list draws its cells' text itself, laid out once; the picture must be the one that the
// style's own item painting gives, whatever the text, selected or not, focused or not, in an
// active window or not.
TEST(ListView, DrawsEveryCellAsTheStylesItemPaintingDoes) {
  const Text rows[] = {
      u"Alpha\nfits",
      u"A name far too long for the narrow column\nand a second cell that is also longer than "
      u"its column, as it goes on and on and on",
      u"\nthe first cell is empty",
      u"tab\there\ttoo\n\xD800 lone \xDC00 surrogates",
      u"\u05E9\u05DC\u05D5\u05DD right to left\n\u0645\u0631\u062D\u0628\u0627 "
      u"\u0628\u0627\u0644\u0639\u0627\u0644\u0645 and much more text after it to elide",
      u"e\u0301 combining\n\U0001F600 emoji \u4E2D\u6587 \u00E9t\u00E9",
      u"line\u2028separator\nstring\u009Cterminator",
      u"carriage\rreturn\n   leading and trailing blanks   ",
  };
  ListModel model;
  model.insertColumn(0, u"narrow", 60);
  model.insertColumn(1, u"wide", 300);
  tests::FixedRowTexts texts(std::vector<Text>(std::begin(rows), std::end(rows)));
  for (std::size_t i = 0; i < std::size(rows); ++i)
    model.appendRow(texts, i, nullptr);
  QStyledItemDelegate stylesOwn;  // outlives the view that uses it
  ListView list(model, nullptr);
  QWidget other;
  list.resize(400, 220);
  list.show();
  list.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
  list.setCurrentIndex(model.index(2, 1));  // a selected row with the current cell

  const struct {
    const char* name;
    void (*prepare)(ListView&, QWidget&);
  } cases[] = {
      {"focused", [](ListView& l, QWidget&) { l.setFocus(); }},
      {"not focused", [](ListView& l, QWidget&) { l.clearFocus(); }},
      {"in an inactive window",
       [](ListView&, QWidget& o) {
         o.show();
         o.activateWindow();
         static_cast<void>(QTest::qWaitForWindowActive(&o));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare(list, other);
    const QImage ours = list.viewport()->grab().toImage();
    QAbstractItemDelegate* const rowDelegate = list.itemDelegate();
    list.setItemDelegate(&stylesOwn);
    const QImage theStyles = list.viewport()->grab().toImage();
    list.setItemDelegate(rowDelegate);
    ASSERT_EQ(ours.size(), theStyles.size());
    EXPECT_EQ(differingPixels(ours, theStyles), 0);
  }
}

// The list's scroll bars draw at rest exactly what the style's own scroll bar draws: in strips
// with the Fusion style, as QScrollBar does with another.
TEST(ListView, ScrollBarsAtRestLookAsTheStylesOwn) {
  const struct {
    const char* style;
    Qt::Orientation orientation;
    QSize size;
    int maximum, value, page;
    bool enabled;
  } cases[] = {
      {"Fusion", Qt::Vertical, {16, 700}, 100'000, 0, 30, true},
      {"Fusion", Qt::Vertical, {16, 701}, 100'000, 51'234, 30, true},
      {"Fusion", Qt::Vertical, {16, 300}, 10, 10, 300, true},
      {"Fusion", Qt::Vertical, {16, 500}, 0, 0, 10, true},
      {"Fusion", Qt::Vertical, {16, 400}, 1000, 500, 10, false},
      {"Fusion", Qt::Horizontal, {900, 16}, 2000, 700, 900, true},
      {"Windows", Qt::Vertical, {17, 650}, 5000, 1234, 40, true},
      {"Windows", Qt::Horizontal, {650, 17}, 5000, 4000, 40, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.style) +
                 (c.orientation == Qt::Vertical ? " vertical " : " horizontal ") +
                 std::to_string(c.value));
    std::unique_ptr<QStyle> style(QStyleFactory::create(c.style));
    ASSERT_NE(style, nullptr);
    // Each on a parent of its own, whose background the image of a bar shows where it has none.
    QWidget ourParent, theirParent;
    StripPaintedScrollBar ours(c.orientation, &ourParent);
    QScrollBar theStyles(c.orientation, &theirParent);
    for (QWidget* parent : {&ourParent, &theirParent}) {
      parent->setStyle(style.get());
      parent->resize(c.size);
    }
    for (QScrollBar* bar : {static_cast<QScrollBar*>(&ours), &theStyles}) {
      bar->setStyle(style.get());
      bar->resize(c.size);
      bar->setRange(0, c.maximum);
      bar->setPageStep(c.page);
      bar->setValue(c.value);
      bar->setEnabled(c.enabled);
    }
    const QImage ourImage = ourParent.grab().toImage();
    const QImage theirImage = theirParent.grab().toImage();
    ASSERT_EQ(ourImage.size(), theirImage.size());
    EXPECT_EQ(differingPixels(ourImage, theirImage), 0);
  }
}

TEST(ListModel, GathersTheChangesOfASuspendedRefillIntoOneReset) {
  TestWindow t({namedMod("Alpha"), namedMod("Beta"), namedMod("Gamma")});
  ListModel& model = t.window.listModel();
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

  t.module.filter().filterMods(u"a");
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(inserted.count() + removed.count(), 0);
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_TRUE(t.window.updatesEnabled());

  t.module.filter().filterMods(u"gamma");  // fewer rows: the ones past the last are gone
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.rows().size(), 1u);
  EXPECT_EQ(model.item(1), nullptr);
  EXPECT_FALSE(model.index(1, 0).isValid());
  EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("Gamma"));
  resets.removeFirst();

  // Outside a refill each change reports itself.
  tests::FixedRowTexts delta({u"Delta"});
  t.gui.appendRow(kListView, delta, 0, nullptr);
  t.gui.removeAllRows(kListView);
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(resets.count(), 1);

  // Suspended and resumed with nothing changed: no reset at all.
  t.gui.suspendRedraw(kWindow);
  EXPECT_FALSE(t.window.updatesEnabled());
  t.gui.resumeRedraw(kWindow);
  EXPECT_EQ(resets.count(), 1);
}

// Counts the paint events that each object watched receives.
struct PaintCounter final : QObject {
  std::map<QObject*, int> paints;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints[watched];
    return false;
  }
};

// A refill ends with the whole window painted at once, each control once and the list's rows in
// place, with nothing left for the event loop to paint again, also when the scroll bars come and
// go. (A refill that leaves the list empty is not held to this: the table then asks for one more
// layout of no rows of its own accord.)
TEST(ListView, ARefillPaintsEachControlOnceBeforeItReturns) {
  std::vector<tests::PlainMod> mods;
  for (int i = 0; i < 100; ++i)
    mods.push_back(namedMod("mod" + std::to_string(i)));
  TestWindow t(mods);
  QCoreApplication::processEvents();
  PaintCounter counter;
  QList<QWidget*> widgets = t.window.findChildren<QWidget*>();
  widgets.append(&t.window);
  for (QWidget* w : widgets)
    w->installEventFilter(&counter);

  const struct {
    const char16_t* text;
    int rows;
  } cases[] = {{u"mod1", 11}, {u"", 100}, {u"mod99", 1}, {u"mod", 100}, {u"mod2", 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.text));
    counter.paints.clear();
    t.module.filter().filterMods(c.text);
    ASSERT_EQ(t.window.listModel().rowCount(), c.rows);
    EXPECT_EQ(counter.paints[&t.window], 1);
    EXPECT_EQ(counter.paints[t.list().viewport()], 1);
    for (const auto& [widget, paints] : counter.paints) {
      SCOPED_TRACE(widget->metaObject()->className());
      EXPECT_LE(paints, 1);
    }
    EXPECT_EQ(t.list().rowAt(t.rowCentre(c.rows - 1).y()), c.rows - 1);  // laid out already
    counter.paints.clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(counter.paints.empty());
  }
  for (QWidget* w : widgets)
    w->removeEventFilter(&counter);
}

// The model holds its rows' texts by reference. Refills that replace every text, after the
// columns are rebuilt and after new mods are stored, show only the new texts, and drawing the
// window reads none of the old ones.
TEST(ListModel, ShowsOnlyTheNewTextsAfterARefillThatReplacedThemAll) {
  TestWindow t({namedMod("Alpha"), namedMod("Beta")});
  ListModel& model = t.window.listModel();
  const auto cells = [&model] {
    std::vector<std::string> shown;
    for (int r = 0; r < model.rowCount(); ++r)
      for (int c = 0; c < model.columnCount(); ++c)
        shown.push_back(model.index(r, c).data().toString().toStdString());
    return shown;
  };
  ASSERT_EQ(model.index(1, 0).data().toString(), QStringLiteral("Beta"));

  t.module.columnView().registerListGadget(kListView, {{u"url", 50}, {u"name", 50}});
  EXPECT_EQ(model.rowCount(), 0);
  t.module.filter().filterMods(u"");
  EXPECT_EQ(cells(), (std::vector<std::string>{"http://127.0.0.1:1/m/Alpha", "Alpha",
                                               "http://127.0.0.1:1/m/Beta", "Beta"}));
  t.window.repaint();

  t.module.modRepositories().store(u"http://127.0.0.1:1/mods.json",
                                   tests::repositoryOf({namedMod("Gamma")}));
  t.module.filter().filterMods(u"");
  EXPECT_EQ(cells(), (std::vector<std::string>{"http://127.0.0.1:1/m/Gamma", "Gamma"}));
  t.window.repaint();
}

TEST(ListModel, PlacesColumnsWhereAskedAndClampsTheirWidths) {
  MainWindow window;
  QtGui gui;
  gui.setWindow(&window);
  window.createListView();
  gui.removeColumn(kListView, 5);  // none there
  gui.removeColumn(kListView, -1);
  gui.insertColumn(kListView, 99, u"last", -5);
  gui.insertColumn(kListView, -3, u"first", INT32_MAX);
  gui.insertColumn(kListView, 1, u"middle", 70);
  std::vector<std::pair<Text, int>> shown;
  for (int i = 0; i < window.listModel().columnCount(); ++i)
    shown.emplace_back(window.listModel().columns()[static_cast<std::size_t>(i)].title,
                       window.listView()->horizontalHeader()->sectionSize(i));
  const std::vector<std::pair<Text, int>> expected = {
      {u"first", ListModel::kMaxColumnWidth}, {u"middle", 70}, {u"", 0}, {u"last", 0}};
  EXPECT_EQ(shown, expected);
}

TEST(ListView, KeepsTheUsersColumnWidthsAcrossRefillsUntilTheColumnsAreRebuilt) {
  TestWindow t({namedMod("Alpha"), namedMod("Beta")});
  QHeaderView& header = *t.list().horizontalHeader();
  EXPECT_EQ(header.sectionSize(0), 240);
  EXPECT_EQ(header.sectionSize(6), 40);
  header.resizeSection(0, 123);  // as a drag of the header divider does
  t.module.filter().filterMods(u"alpha");
  t.module.filter().filterMods(u"");
  EXPECT_EQ(header.sectionSize(0), 123);

  t.module.columnView().registerListGadget(kListView, {{u"likes", 33}, {u"name", 44}});
  EXPECT_EQ(header.count(), 2);
  EXPECT_EQ(header.sectionSize(0), 33);
  EXPECT_EQ(header.sectionSize(1), 44);

  // Rebuilt while redrawing is suspended: the same, through the one reset.
  t.gui.suspendRedraw(kWindow);
  t.module.columnView().registerListGadget(kListView, {{u"views", 55}});
  t.gui.resumeRedraw(kWindow);
  EXPECT_EQ(header.count(), 1);
  EXPECT_EQ(header.sectionSize(0), 55);
}

// The columns of a registration reach the view as one change: a header laid out again for each
// of 100,000 columns held the window for minutes.
TEST(ListView, TakesTheColumnsOfARegistrationInOneChange) {
  TestWindow t({namedMod("Alpha")});
  std::vector<column> configured;
  for (int i = 0; i < 100'000; ++i)
    configured.push_back({i % 2 ? u"name" : u"likes", 10 + i % 7});
  QSignalSpy inserted(&t.window.listModel(), &QAbstractItemModel::columnsInserted);
  t.module.columnView().registerListGadget(kListView, configured);
  EXPECT_EQ(inserted.count(), 1);
  const QHeaderView& header = *t.list().horizontalHeader();
  ASSERT_EQ(header.count(), 100'000);
  EXPECT_EQ(header.sectionSize(0), 10);
  EXPECT_EQ(header.sectionSize(99'999), 10 + 99'999 % 7);
}

}  // namespace
}  // namespace repository
