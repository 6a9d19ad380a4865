/*
 * Tests the filter, which runs a search and refills a list view with the matching mods, together
 * with the rendering of each row from the registered columns and the word search beneath it.
 * `Window` builds a module on a `RecordingGui` with window 0 and list view 0 registered, then
 * clears the recorded calls and opens the log, so a test sees only what a search does. `show` runs
 * a search and returns the row texts the recording GUI took when the rows were appended. A row's
 * text is its cells joined by "\n", in column order.
 */
#include "repository/view/filter.h"

#include <gtest/gtest.h>

#include <random>

#include "repository/repository.h"
#include "tests/fakes/recording_gui.h"
#include "tests/support/records.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using tests::readBytes;
using tests::RecordingGui;

using tests::PlainMod;
using tests::repositoryOf;

PlainMod makeMod(Text name, Text author = u"", std::vector<Text> tags = {}) {
  PlainMod m;
  m.name = std::move(name);
  m.author_name = std::move(author);
  m.tags = std::move(tags);
  return m;
}

// A module with a window and a list view, both numbered 0, in a fresh working directory.
struct Window {
  tests::TemporaryWorkingDirectory directory;
  RecordingGui gui;
  // Members are built in declaration order, so the working directory and the GUI exist before the
  // module is built on the GUI, and `filter` refers into the built module.
  Repository module{Environment{.gui = &gui}};
  Filter& filter = module.filter();

  explicit Window(std::vector<column> columns = {column{u"name", 100}}) {
    module.init();
    gui.windows = {0};
    gui.gadgets = {0};
    module.columnView().registerListGadget(0, columns);
    filter.registerWindow(0);
    // Clears the column inserts made by registration, so that recorded calls start with the first
    // search.
    gui.calls.clear();
    module.log().setLogFile(u"output.log");  // from here on, the filter's own lines only
  }

  std::vector<Text> show(TextView text) {
    filter.filterMods(text);
    // These are the copies taken when the rows were appended.
    return gui.rowTexts(0);
  }
};

TEST(Filter, MatchesEveryWordIgnoringCaseInAuthorNameOrTags) {
  Window window;
  // Words split at spaces only, and a tab is part of a word. Each word must occur, ignoring case
  // (accented capitals included), inside one field: the name, the author or a single tag. Matches
  // across field boundaries and matches in any other field do not count. An empty or all-space
  // search shows every mod, the one with empty fields too.
  std::vector<PlainMod> mods = {
      makeMod(u"Dragon Armor", u"Smith", {u"weapons", u"Fantasy"}),
      makeMod(u"\u00c9clair Pack", u"Baker", {u"food", u""}),
      makeMod(u"tab\there", u"", {}),
      makeMod(u"tab here", u"", {}),
      makeMod(u"", u"", {u""}),
      makeMod(u"lone \xD800 unit\x01", u"", {}),
  };
  // These are set to the same text as the searched fields in some cases below, so a hit on them
  // would show.
  for (PlainMod& m : mods) {  // fields that the search does not look at
    m.tags_string = u"weapons, Fantasy";
    m.version = u"v2beta";
    m.state = u"released";
    m.url = u"http://a/page";
  }
  window.module.modRepositories().store(u"http://a/mods.json", repositoryOf(mods));
  const std::vector<Text> all = {
      u"Dragon Armor",        u"\u00c9clair Pack", u"tab\there", u"tab here", u"",
      u"lone \xD800 unit\x01"};
  const struct {
    const char* name;
    Text text;
    std::vector<Text> rows;
  } cases[] = {
      {"empty text", u"", all},
      {"only spaces", u"   ", all},
      {"one word", u"dragon", {u"Dragon Armor"}},
      {"capitals", u"DRAGON", {u"Dragon Armor"}},
      {"accented capital", u"\u00c9CLAIR", {u"\u00c9clair Pack"}},
      {"accented small letter", u"\u00e9clair", {u"\u00c9clair Pack"}},
      {"double spaces", u"  armor  dragon ", {u"Dragon Armor"}},
      {"author and tag", u"smith fantasy", {u"Dragon Armor"}},
      {"words of different mods", u"dragon food", {}},
      {"only in tags_string", u"weapons,", {}},
      {"only in version", u"v2beta", {}},
      {"only in state", u"released", {}},
      {"only in url", u"http", {}},
      {"across author and name", u"smithdragon", {}},
      {"across two tags", u"weaponsfantasy", {}},
      {"a tab inside a word", u"b\th", {u"tab\there"}},
      {"a space is a separator", u"b h", {u"tab\there", u"tab here"}},
      {"the same word repeated", u"pack pack PACK", {u"\u00c9clair Pack"}},
      {"lone surrogate and control character", u"\xD800 \x01", {u"lone \xD800 unit\x01"}},
      {"longer than every field", Text(10000, u'a'), {}},
      {"many words", u"a" + Text(4998, u' ') + u"o", {u"Dragon Armor", u"\u00c9clair Pack"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(window.show(c.text), c.rows);
  }
}

TEST(Filter, RefillsTheListWithRedrawingOfTheWindowSuspended) {
  Window window;
  window.module.modRepositories().store(
      u"http://a/mods.json", repositoryOf({makeMod(u"one"), makeMod(u"two"), makeMod(u"three")}));
  // "one" and "two" contain an "o" and "three" does not, hence two appended rows.
  window.show(u"o");
  EXPECT_EQ(window.gui.foldedCalls(),
            (std::vector<std::string>{"suspendRedraw(0)", "removeAllRows(0)", "appendRow(0) x2",
                                      "resumeRedraw(0)", "repaint(0)"}));
  const repo_mods& stored = *window.module.modRepositories().find(u"http://a/mods.json");
  const auto& rows = window.gui.list(0).rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].item, &stored.mods[0]);  // the record inside the map, not a copy
  EXPECT_EQ(rows[1].item, &stored.mods[1]);
  // A successful search writes no log line, so the log file is never created.
  EXPECT_FALSE(std::filesystem::exists("output.log"));
}

TEST(Filter, RendersOneCellPerDescriptor) {
  PlainMod full = makeMod(u"Name", u"Author", {u"x"});
  full.mod_id = -7;
  full.author_id = 12;
  full.views = 2147483647;
  full.downloads = 1500;
  // The smallest int, written this way because 2147483648 does not fit in an int.
  full.likes = -2147483647 - 1;
  full.tags_string = u"x, y";
  full.version = u"1.0";
  full.state = u"beta";
  full.url = u"http://a/1";
  PlainMod broken = makeMod(u"first\nsecond", u"", {});
  // `broken` has only a version set, so its numbers render as 0 and its empty text fields as empty
  // cells; the newline in its name stays in the cell.
  broken.version = u"2";

  const std::vector<column> defaults = {
      {u"name", 240},        {u"version", 60},   {u"author_name", 100}, {u"state", 60},
      {u"tags_string", 200}, {u"downloads", 60}, {u"likes", 40}};
  const struct {
    const char* name;
    std::vector<column> columns;
    std::vector<Text> rows;
  } cases[] = {
      {"default columns",
       defaults,
       {u"Name\n1.0\nAuthor\nbeta\nx, y\n1500\n-2147483648", u"first\nsecond\n2\n\n\n\n0\n0"}},
      {"the other fields",
       {{u"mod_id", 1}, {u"author_id", 1}, {u"views", 1}, {u"url", 1}},
       {u"-7\n12\n2147483647\nhttp://a/1", u"0\n0\n0\n"}},
      {"descriptor in the empty state", {{u"thumbnail", 50}, {u"Name", 1}}, {u"-7\n-7", u"0\n0"}},
      {"no columns", {}, {u"", u""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window(c.columns);
    window.module.modRepositories().store(u"http://a/mods.json", repositoryOf({full, broken}));
    EXPECT_EQ(window.show(u""), c.rows);
  }
}

// A row keeps of each line of a cell one unit more than a list shows, which is all a list needs
// to cut it; the search still sees the whole field.
TEST(Filter, KeepsNoMoreOfALongLineThanTheListCanShow) {
  // Worked example: with k = kMaxCellUnits, the first name line of 3k units keeps k+1, the second
  // of exactly k keeps all k, the third of 2k units plus " needle" keeps k+1 c's, and the url of
  // k+5 keeps k+1.
  const std::size_t kept = kMaxCellUnits + 1;
  PlainMod huge = makeMod(Text(3 * kMaxCellUnits, u'a') + u"\n" + Text(kMaxCellUnits, u'b') +
                          u"\n" + Text(2 * kMaxCellUnits, u'c') + u" needle");
  huge.url = Text(kMaxCellUnits + 5, u'u');
  Window window({{u"name", 100}, {u"url", 100}});
  window.module.modRepositories().store(u"http://a/mods.json", repositoryOf({huge}));
  const Text row = Text(kept, u'a') + u"\n" + Text(kMaxCellUnits, u'b') + u"\n" + Text(kept, u'c') +
                   u"\n" + Text(kept, u'u');
  EXPECT_EQ(window.show(u""), std::vector<Text>{row});
  // "needle" lies past the cut in the third line, yet the mod is still found.
  EXPECT_EQ(window.show(u"needle"), std::vector<Text>{row});
}

TEST(Filter, RendersRowsAgainWhenTheColumnsOrTheModsChange) {
  Window window;
  auto& map = window.module.modRepositories();
  map.store(u"http://a/mods.json", repositoryOf({makeMod(u"Alpha", u"Ann")}));
  EXPECT_EQ(window.show(u""), std::vector<Text>{u"Alpha"});
  // New columns make the next search render the rows again in the new order.
  window.module.columnView().registerListGadget(0, {{u"author_name", 10}, {u"name", 10}});
  EXPECT_EQ(window.show(u"alp"), std::vector<Text>{u"Ann\nAlpha"});
  map.store(u"http://a/mods.json", repositoryOf({makeMod(u"Beta", u"Bob"), makeMod(u"Alpine")}));
  // Alpine has no author, so its row starts with an empty cell.
  EXPECT_EQ(window.show(u""), (std::vector<Text>{u"Bob\nBeta", u"\nAlpine"}));
  EXPECT_EQ(window.show(u"alp"), std::vector<Text>{u"\nAlpine"});
}

// The list may keep each row's text by reference until its rows are removed. Texts rendered
// while earlier rows are shown must not move those, and texts made stale by new mods or new
// columns may go only once the rows that show them are gone.
TEST(Filter, KeepsEveryRowTextInPlaceUntilTheRowsAreRemoved) {
  Window window({{u"name", 10}, {u"tags_string", 10}, {u"downloads", 10}});
  auto& map = window.module.modRepositories();
  std::vector<PlainMod> mods;
  // A name holds i % 50 x's and a tag string i % 300 t's, so rows and cells differ in length.
  for (int i = 0; i < 3000; ++i) {
    PlainMod m = makeMod(u"mod " + Text(static_cast<std::size_t>(i % 50), u'x') + toText(i));
    m.tags_string = Text(static_cast<std::size_t>(i % 300), u't');
    m.downloads = i;
    mods.push_back(std::move(m));
  }
  map.store(u"http://a/mods.json", repositoryOf(mods));
  // These are the views first handed to the list; comparing them with the copies shows whether
  // those texts still read the same.
  const auto rowsOf = [&window] {
    std::vector<Text> shown;
    for (const auto& row : window.gui.list(0).rows)
      shown.emplace_back(row.shown);
    return shown;
  };

  const struct {
    const char* name;
    void (*change)(Window&);
    const char16_t* text;
    std::size_t rows;
  } cases[] = {
      {"some rows rendered", [](Window&) {}, u"xxxxxxxxxx", 2400},
      {"the rest rendered behind the rows shown", [](Window&) {}, u"", 3000},
      {"new columns",
       [](Window& w) {
         w.module.columnView().registerListGadget(0, {{u"downloads", 10}});
       },
       u"x", 2940},
      {"new mods",
       [](Window& w) {
         w.module.modRepositories().store(u"http://a/mods.json",
                                          repositoryOf({makeMod(u"x1"), makeMod(u"x2")}));
       },
       u"", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(window);
    window.filter.filterMods(c.text);
    EXPECT_EQ(window.gui.list(0).rows.size(), c.rows);
    EXPECT_EQ(rowsOf(), window.gui.rowTexts(0));
    EXPECT_EQ(window.gui.changedRowTexts, 0);
  }
  // The last columns show only downloads, and both new mods have 0.
  EXPECT_EQ(rowsOf(), (std::vector<Text>{u"0", u"0"}));
}

// A list asks for a row's text only when it shows the row: long after the row was appended, in
// any order, or never. The text is then the row's own, and stays where it is.
TEST(Filter, RendersARowWhenTheListFirstAsksForIt) {
  Window window({{u"name", 10}, {u"likes", 10}});
  // Nothing is read at append time; only the test below asks for texts.
  window.gui.readTextsWhenAppended = false;
  std::vector<PlainMod> mods;
  for (int i = 0; i < 500; ++i) {
    PlainMod m = makeMod(u"mod " + toText(i) + Text(static_cast<std::size_t>(i % 40), u'x'));
    m.likes = -i;
    mods.push_back(std::move(m));
  }
  window.module.modRepositories().store(u"http://a/mods.json", repositoryOf(mods));
  const auto rowText = [&](std::size_t row) {
    const auto& shown = window.gui.list(0).rows[row];
    return shown.texts->rowText(shown.key);
  };
  // The closing empty search follows a narrower one, so rows rendered earlier must render
  // correctly again.
  for (const TextView search : {TextView(u""), TextView(u"xxxxxxxxxxxxxxxxxxxx"), TextView(u"")}) {
    SCOPED_TRACE(toUtf8(search));
    window.filter.filterMods(search);
    const auto& rows = window.gui.list(0).rows;
    ASSERT_FALSE(rows.empty());
    std::vector<TextView> first;
    // Reading from the last row up shows that rows render in any order.
    for (std::size_t row = rows.size(); row-- > 0;) {  // from the last row up
      const mod& m = *rows[row].item;
      EXPECT_EQ(rowText(row), m.name.text() + u"\n" + toText(m.likes));
      first.push_back(rowText(row));
    }
    for (std::size_t row = 0; row < rows.size(); ++row)
      EXPECT_EQ(rowText(row).data(), first[rows.size() - 1 - row].data());  // in place
  }
}

TEST(Filter, ListsTheRepositoriesInBucketOrder) {
  Window window;
  // Buckets: c 487, a 229, b 102.
  auto& map = window.module.modRepositories();
  map.store(u"http://c/mods.json", repositoryOf({makeMod(u"c1"), makeMod(u"c2")}));
  map.store(u"http://a/mods.json", repositoryOf({makeMod(u"a1")}));
  EXPECT_EQ(window.show(u""), (std::vector<Text>{u"a1", u"c1", u"c2"}));

  // The search sees repositories stored after an earlier search.
  map.store(u"http://b/mods.json", repositoryOf({makeMod(u"b1"), makeMod(u"b2")}));
  EXPECT_EQ(window.show(u"1"), (std::vector<Text>{u"b1", u"a1", u"c1"}));
  // Storing c again replaces its mods, so c1 and c2 are gone.
  map.store(u"http://c/mods.json", repositoryOf({makeMod(u"c3")}));
  EXPECT_EQ(window.show(u""), (std::vector<Text>{u"b1", u"b2", u"a1", u"c3"}));
  // The row points at the newly stored mod, not at a copy.
  EXPECT_EQ(window.gui.list(0).rows.back().item, &map.find(u"http://c/mods.json")->mods[0]);
}

// A re-read replaces a repository's mods while the list still shows rows that point at the old
// ones. Those stay readable until the next refill, which points the rows at the new mods. (Mods
// live in memory mapped for them, so reading freed ones would fault.)
TEST(Filter, KeepsReplacedModsReadableUntilTheListIsRefilled) {
  Window window;
  auto& map = window.module.modRepositories();
  const Text url = u"http://a/mods.json";
  map.store(url, repositoryOf({makeMod(u"old one", u"", {u"a"}), makeMod(u"old two")}));
  window.show(u"");
  // Points at the old "old two" record, which the following store and clear replace and drop.
  const mod* shown = window.gui.list(0).rows[1].item;
  map.store(url, repositoryOf({makeMod(u"new")}));
  map.clear();
  map.store(url, repositoryOf({makeMod(u"newer")}));
  // Both the old name and the old tags still read correctly after two replacements and a clear.
  EXPECT_EQ(shown->name, u"old two");
  EXPECT_EQ(*window.gui.list(0).rows[0].item->tags.begin(), u"a");
  EXPECT_EQ(window.show(u""), std::vector<Text>{u"newer"});
  EXPECT_EQ(window.gui.list(0).rows[0].item, &map.find(url)->mods[0]);
}

TEST(Filter, LeavesTheRowsAloneWithoutAValidWindowOrList) {
  const struct {
    const char* name;
    std::set<int> windows;
    std::set<int> gadgets;
  } cases[] = {
      {"no window", {}, {0}},
      {"no list view", {0}, {}},
      {"another window", {1}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    window.module.modRepositories().store(u"http://a/mods.json", repositoryOf({makeMod(u"one")}));
    window.show(u"");
    window.gui.calls.clear();
    window.gui.windows = c.windows;
    window.gui.gadgets = c.gadgets;
    // The rows from the earlier search stay as they were.
    EXPECT_EQ(window.show(u"nothing matches this"), (std::vector<Text>{u"one"}));
    EXPECT_TRUE(window.gui.calls.empty());
    // The log line ends in CRLF.
    EXPECT_EQ(readBytes("output.log"),
              "repository::filterMods() - ERROR: window or gadget not valid\r\n");
  }
}

TEST(Filter, RegistersOnlyAWindowThatExists) {
  Window window;
  window.gui.windows = {0, 5};
  // `registerWindow` returns the number it registered.
  EXPECT_EQ(window.filter.registerWindow(5), 5);
  EXPECT_EQ(window.filter._window(), 5);
  window.show(u"");
  EXPECT_EQ(window.gui.calls.front(), "suspendRedraw(5)");

  // A failed registration leaves 0, which works as long as window 0 exists.
  window.gui.calls.clear();
  // The failed registration returns 0 and sets the window to 0.
  EXPECT_EQ(window.filter.registerWindow(9), 0);
  EXPECT_EQ(window.filter._window(), 0);
  window.show(u"");
  EXPECT_EQ(window.gui.calls.front(), "suspendRedraw(0)");
  EXPECT_FALSE(std::filesystem::exists("output.log"));  // registering logs nothing
}

// Overlapping partial matches, such as "aab" in "aaab" and "abac" in "ababac", must be picked up
// again from inside a failed attempt. Long runs of "a" test long fields and a word of 5001 units.
// U+4E2D, U+4EC3 and U+4E2E share leading UTF-8 bytes, and a lone low surrogate must be found
// where it follows a high one.
TEST(WordMatcher, FindsAWordWithinOneRangeOnly) {
  const struct {
    Text word;
    Text field;
    bool found;
  } cases[] = {
      {u"a", u"a", true},
      {u"abc", u"ab", false},
      {u"aab", u"aaab", true},
      {u"abab", u"abaabab", true},
      {u"abac", u"ababac", true},
      {u"abac", u"ababab", false},
      {u"aaaa" + Text(1, u'b'), Text(20000, u'a') + u"b", true},
      {u"aaaa" + Text(1, u'b'), Text(20000, u'a'), false},
      {Text(5000, u'a') + u"b", Text(100000, u'a'), false},
      {u"\u4e2d", u"a\u4ec3\u4e2d", true},
      {u"\u4e2d", u"\u4ec3\u4e2e", false},
      {u"\xde00", u"\xd83d\xde00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.word.substr(0, 10)) + " in " + toUtf8(c.field.substr(0, 10)));
    const WordMatcher matcher(c.word);
    // Each UTF-16 unit is encoded on its own, so lone surrogates have bytes too; `occursIn` takes
    // the first and one-past-last byte of the field.
    const std::string field = toUtf8PerUnit(c.field);
    EXPECT_EQ(matcher.occursIn(field.data(), field.data() + field.size()), c.found);
  }
}

// Many short words over a small alphabet, so that partial matches, repeated prefixes, field ends
// and the quick scan's sixteen-byte steps all meet, checked against a plain search of the rules.
// Units of one, two and three bytes in the index, lone surrogates and units whose encodings share
// bytes are in the alphabet, so a match across a unit's bytes would show.
TEST(SearchIndex, AgreesWithAPlainSearchOnGeneratedTexts) {
  const Text alphabet = u"abAB\u00e9\u00c9 ,\t\u0100\u00a9\u4e2d\u4ec3\xd83d\xde00";
  // A fixed seed makes every run search the same texts.
  std::mt19937 random(7);
  const auto generate = [&](std::size_t longest) {
    // The length ranges from 0 to `longest`, so empty fields and empty searches occur.
    Text t(random() % (longest + 1), u'a');
    for (char16_t& c : t)
      c = alphabet[random() % alphabet.size()];
    return t;
  };
  std::vector<PlainMod> mods;
  for (int i = 0; i < 300; ++i) {
    PlainMod m = makeMod(generate(30), generate(12));
    for (std::size_t t = random() % 4; t > 0; --t)
      m.tags.push_back(generate(10));
    m.tags_string = generate(20);
    mods.push_back(std::move(m));
  }
  ModRepositories map;
  map.store(u"http://a/mods.json", repositoryOf(mods));
  const auto& stored = map.find(u"http://a/mods.json")->mods;
  // `update` indexes the stored map; `select` fills `hits` with the positions of the matching
  // mods, in stored order.
  SearchIndex index;
  index.update(map);

  const auto lower = [](Text t) {
    for (char16_t& c : t)
      c = toLower(c);
    return t;
  };
  const auto plainSearch = [&](const Text& search) {
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      std::vector<Text> fields = {lower(stored[i].author_name.text()),
                                  lower(stored[i].name.text())};
      for (const TextRef tag : stored[i].tags)
        fields.push_back(lower(tag.text()));
      bool all = true;
      // Splitting at single spaces yields empty words around repeated, leading or trailing spaces,
      // and an empty word matches every mod; `<=` makes a trailing space give a final empty word.
      for (std::size_t start = 0; all && start <= search.size();) {
        const std::size_t space = std::min(search.find(u' ', start), search.size());
        const Text word = lower(search.substr(start, space - start));
        bool found = word.empty();
        for (const Text& field : fields)
          found = found || (!field.empty() && field.find(word) != Text::npos);
        all = found;
        start = space + 1;
      }
      if (all) hits.push_back(i);
    }
    return hits;
  };

  std::vector<std::size_t> hits;
  for (int q = 0; q < 2000; ++q) {
    // Searches alternate between at most four and at most nine units, and may hold spaces and tabs
    // from the alphabet.
    const Text search = generate(q % 2 ? 4 : 9);
    SCOPED_TRACE(toUtf8(search));
    index.select(SearchQuery(search), hits);
    // The first difference stops the test, with the search shown by the trace.
    ASSERT_EQ(hits, plainSearch(search));
  }
}

}  // namespace
}  // namespace repository
