/*
 * Tests of the column view that sets up the mod list's columns from columns.json. The Startup
 * fixture writes an optional file into a fresh working directory, starts a Repository on a
 * RecordingGui, gives it list gadget 0 with one untitled column, and runs createColumns,
 * loadColumns, registerListGadget and saveColumns in that order. Tests then compare the columns
 * the recording GUI shows, the bytes written back to columns.json and the log lines: the default
 * set when there is no usable file, how odd entries are normalised, how a name picks a field, and
 * how registering another gadget behaves.
 */
#include "repository/view/columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "repository/platform/files.h"
#include "repository/repository.h"
#include "repository/view/filter.h"
#include "tests/fakes/recording_gui.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using tests::readBytes;
using tests::readLogLines;
using tests::RecordingGui;
using tests::writeBytes;
using Column = RecordingGui::Column;

// The exact bytes written for the default set: CR LF line ends, two-space indents, "width" before
// "name", and a space before the colon after "name"; seven entries, 30 lines.
const std::string kDefaultFile =
    "[\r\n"
    "  {\r\n    \"width\": 240,\r\n    \"name\" : \"name\"\r\n  },\r\n"
    "  {\r\n    \"width\": 60,\r\n    \"name\" : \"version\"\r\n  },\r\n"
    "  {\r\n    \"width\": 100,\r\n    \"name\" : \"author_name\"\r\n  },\r\n"
    "  {\r\n    \"width\": 60,\r\n    \"name\" : \"state\"\r\n  },\r\n"
    "  {\r\n    \"width\": 200,\r\n    \"name\" : \"tags_string\"\r\n  },\r\n"
    "  {\r\n    \"width\": 60,\r\n    \"name\" : \"downloads\"\r\n  },\r\n"
    "  {\r\n    \"width\": 40,\r\n    \"name\" : \"likes\"\r\n  }\r\n"
    "]";

// The titles and widths the list shows for kDefaultFile, in its order; a name and its title can
// differ, as author_name shows Author and tags_string shows Tags.
const std::vector<Column> kDefaultColumns = {
    {u"Mod Name", 240}, {u"Version", 60},   {u"Author", 100}, {u"State", 60},
    {u"Tags", 200},     {u"Downloads", 60}, {u"Likes", 40},
};

// The file holding these records, as the column view writes it.
std::string fileOf(std::vector<std::pair<int, std::string>> records) {
  // No records give "[]" with no line ends; otherwise each record gets its own indented lines,
  // records are joined by ",\r\n", and the array closes with "\r\n]". Names are pasted in raw, so
  // callers give them already escaped as JSON, as "tab\\there".
  if (records.empty()) return "[]";
  std::string bytes = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    bytes += i ? ",\r\n" : "\r\n";
    bytes += "  {\r\n    \"width\": " + std::to_string(records[i].first) +
             ",\r\n    \"name\" : \"" + records[i].second + "\"\r\n  }";
  }
  return bytes + "\r\n]";
}

// A start-up of the column view as the front end runs it, in a fresh working directory.
struct Startup {
  // Members start in this order: the working directory first so every file lands in it, the gui
  // before module because module is given its address, and view last as a reference into module.
  tests::TemporaryWorkingDirectory directory;
  RecordingGui gui;
  Repository module{Environment{.gui = &gui}};
  ColumnView& view = module.columnView();

  explicit Startup(std::optional<std::string> file) {
    // Only a given file is written; with none the view falls back to the default set.
    if (file) writeBytes("columns.json", *file);
    // Logging goes to output.log, whose lines readLogLines compares.
    module.log().setLogFile(u"output.log");
    module.init();
    // Window 0 and gadget 0 must exist for registering gadget 0 to take effect; a number the GUI
    // does not know changes nothing.
    gui.windows = {0};
    gui.gadgets = {0};
    // The untitled column a new list view starts with, which registering must remove.
    gui.insertColumn(0, 0, u"", 0);  // the list view is created with one untitled column
    view.createColumns();
    // loadColumns succeeds even for files it cannot use, falling back to the default set.
    EXPECT_TRUE(view.loadColumns());
    // Registering returns the number of the list gadget now in use.
    EXPECT_EQ(view.registerListGadget(0, view.columns()), 0);
    view.saveColumns();
  }
};

// Before createColumns there is one descriptor with empty title, width 0, the mod_id field and
// integer kind, the same an unknown name gets, and no columns; createColumns turns it into one
// untitled column of width 0.
TEST(ColumnView, StartsWithOneEmptyDescriptorAndNoList) {
  RecordingGui gui;
  Repository module{Environment{.gui = &gui}};
  const ColumnView& view = module.columnView();
  ASSERT_EQ(view._columns().size(), 1u);
  const column_def& empty = view._columns()[0];
  EXPECT_EQ(empty.title, u"");
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.field, mod_field::mod_id);
  EXPECT_EQ(empty.kind, column_kind::integer);
  EXPECT_EQ(view._listGadget(), 0);
  EXPECT_TRUE(view.columns().empty());
  module.columnView().createColumns();
  ASSERT_EQ(view.columns().size(), 1u);
  EXPECT_EQ(view.columns()[0].name, u"");
  EXPECT_EQ(view.columns()[0].width, 0);
}

TEST(ColumnView, WithoutAFileUsesAndWritesTheDefaultSet) {
  Startup start(std::nullopt);
  // Default set: the list shows the seven default titles, the file is written with the default
  // bytes, and the log opens with the register line before the seven new-column lines.
  EXPECT_EQ(start.gui.list(0).columns, kDefaultColumns);
  EXPECT_EQ(readBytes("columns.json"), kDefaultFile);
  // 29 line ends, so 30 lines.
  EXPECT_EQ(std::count(kDefaultFile.begin(), kDefaultFile.end(), '\n'), 29);  // 30 lines
  // The set that tools render rows with is the one the list takes.
  EXPECT_EQ(formatColumnFile(defaultColumns()), kDefaultFile);
  EXPECT_EQ(readLogLines(),
            (std::vector<std::string>{
                "repository::registerListGadget(0)",
                "repository::loadRepositoryList() - generate _columns",
                "repository::loadRepositoryList() - new column: {Mod Name} of width {240}",
                "repository::loadRepositoryList() - new column: {Version} of width {60}",
                "repository::loadRepositoryList() - new column: {Author} of width {100}",
                "repository::loadRepositoryList() - new column: {State} of width {60}",
                "repository::loadRepositoryList() - new column: {Tags} of width {200}",
                "repository::loadRepositoryList() - new column: {Downloads} of width {60}",
                "repository::loadRepositoryList() - new column: {Likes} of width {40}",
            }));
  // The untitled column of the new list view is gone, and no rows are left.
  EXPECT_EQ(start.gui.foldedCalls(),
            (std::vector<std::string>{"insertColumn(0)", "removeAllRows(0)", "removeColumn(0) x101",
                                      "insertColumn(0) x7"}));
}

TEST(ColumnView, ReadsBackWhatItWroteAndWritesTheSameBytesAgain) {
  // A width below zero, an empty name of width 0, JSON escapes and raw UTF-8 all survive a read
  // and a write, so the file comes back byte for byte; "Name" is kept though no column uses it.
  const std::string file =
      fileOf({{80, "Name"}, {-5, "likes"}, {0, ""}, {7, "tab\\there"}, {9, "\\u0001\xC3\xA9"}});
  Startup start(file);
  EXPECT_EQ(readBytes("columns.json"), file);
  const auto& columns = start.view.columns();
  ASSERT_EQ(columns.size(), 5u);
  EXPECT_EQ(columns[1].width, -5);
  EXPECT_EQ(columns[3].name, u"tab\there");
  EXPECT_EQ(columns[4].name, u"\x01\u00e9");
}

// Each case gives a file, the titles and widths the list then shows, the bytes written back and
// the new-column log lines. Names match case-sensitively; an unknown or headerless name shows an
// untitled width-0 column but keeps its name and width in the file. A missing or non-number width
// is 0 and 99.9 becomes 99, an entry that is not an object becomes an empty record, and a root
// that is not an array gives no columns and "[]". A byte-order mark, empty, binary, cut-short or
// deeply nested input falls back to the default set.
TEST(ColumnView, NormalisesWhatTheFileHolds) {
  const struct {
    const char* name;
    std::string file;
    std::vector<Column> columns;
    std::string written;
    std::vector<std::string> newColumnLines;
  } cases[] = {
      {"names are case-sensitive",
       R"([{"name":"Name","width":80}])",
       {{u"", 0}},
       fileOf({{80, "Name"}}),
       {}},
      {"missing width",
       R"([{"name":"likes"}])",
       {{u"Likes", 0}},
       fileOf({{0, "likes"}}),
       {"{Likes} of width {0}"}},
      {"fractional width",
       R"([{"width":99.9,"name":"views"}])",
       {{u"Views", 99}},
       fileOf({{99, "views"}}),
       {"{Views} of width {99}"}},
      {"extra members and a width of digits",
       R"([{"name":"url","width":"120","extra":[1,2],"Width":3},{"name":"mod_id","width":-3}])",
       {{u"URL", 0}, {u"Mod ID", -3}},
       fileOf({{0, "url"}, {-3, "mod_id"}}),
       {"{URL} of width {0}", "{Mod ID} of width {-3}"}},
      {"the same name twice",
       R"([{"name":"author_id","width":5},{"name":"author_id","width":5}])",
       {{u"Author ID", 5}, {u"Author ID", 5}},
       fileOf({{5, "author_id"}, {5, "author_id"}}),
       {"{Author ID} of width {5}", "{Author ID} of width {5}"}},
      {"fields without a header",
       R"([{"name":"thumbnail","width":1},{"name":"created","width":2},{"name":"changed","width":3},
           {"name":"tags","width":4},{"name":"files","width":5},{"name":"unknown","width":6},
           {"name":"","width":7}])",
       std::vector<Column>(7, Column{u"", 0}),
       fileOf({{1, "thumbnail"},
               {2, "created"},
               {3, "changed"},
               {4, "tags"},
               {5, "files"},
               {6, "unknown"},
               {7, ""}}),
       {}},
      {"members of every kind",
       R"([1,"x",null,[],{"name":5,"width":"x"},{"name":"likes","width":true},{"width":4294967297}])",
       {{u"", 0}, {u"", 0}, {u"", 0}, {u"", 0}, {u"", 0}, {u"Likes", 1}, {u"", 0}},
       fileOf({{0, ""}, {0, ""}, {0, ""}, {0, ""}, {0, ""}, {1, "likes"}, {1, ""}}),
       {"{Likes} of width {1}"}},
      {"tab and non-ASCII letters",
       "[{\"name\":\"a\tb\",\"width\":1},{\"name\":\"\xC3\x89t\xC3\xA9\"}]",
       {{u"", 0}, {u"", 0}},
       fileOf({{1, "a\\tb"}, {0, "\xC3\x89t\xC3\xA9"}}),
       {}},
      {"root object", R"({"name":"likes","width":40})", {}, "[]", {}},
      {"root number", "5", {}, "[]", {}},
      {"root string", R"("[]")", {}, "[]", {}},
      {"empty array", " [ ] ", {}, "[]", {}},
      {"byte-order mark", "\xEF\xBB\xBF[]", kDefaultColumns, kDefaultFile, {}},
      {"empty file", "", kDefaultColumns, kDefaultFile, {}},
      {"binary", std::string("\x00[]", 3), kDefaultColumns, kDefaultFile, {}},
      {"cut short", R"([{"name":"likes")", kDefaultColumns, kDefaultFile, {}},
      {"deeply nested", std::string(1000000, '['), kDefaultColumns, kDefaultFile, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Startup start(c.file);
    EXPECT_EQ(start.gui.list(0).columns, c.columns);
    EXPECT_EQ(readBytes("columns.json"), c.written);
    EXPECT_EQ(start.view._columns().size(), c.columns.size());
    // Cases that fall back to the default set log the default lines, checked in the test without a
    // file, so only the others' logs are compared here.
    if (c.written == kDefaultFile) continue;
    // Only names with a title add a new-column line; untitled columns log nothing after these two
    // lines.
    std::vector<std::string> expected = {"repository::registerListGadget(0)",
                                         "repository::loadRepositoryList() - generate _columns"};
    for (const auto& line : c.newColumnLines)
      expected.push_back("repository::loadRepositoryList() - new column: " + line);
    EXPECT_EQ(readLogLines(), expected);
  }
}

// columnDefinition finds a title and field only for an exact known name: a different case, a
// trailing space, the empty name and fields with no header, such as thumbnail and tags, are
// refused. Numbers are written in decimal, a negative with its sign.
TEST(ColumnView, ShowsTheFieldThatAKnownNameNamesAndRefusesEveryOtherName) {
  repo_mods repository;
  mod& m = repository.mods.emplace_back();
  m.mod_id = 7;
  m.name = u"Trains";
  m.author_id = 42;
  m.views = 1000;
  m.likes = -3;
  m.thumbnail = u"http://x/7.png";
  // The tags live in the repository's pool; tags_string is set on its own, and the Tags column
  // shows that string.
  m.tags = TagList::of(std::vector<Text>{u"rail"}, repository.pool);
  m.tags_string = u"rail";
  m.url = u"http://x/7";
  // A refused name gives an untitled column of width 0 whose cells show the mod_id.
  const struct {
    const char16_t* name;
    const char16_t* title;
    const char16_t* cell;
  } cases[] = {
      {u"name", u"Mod Name", u"Trains"},
      {u"author_id", u"Author ID", u"42"},
      {u"views", u"Views", u"1000"},
      {u"likes", u"Likes", u"-3"},
      {u"tags_string", u"Tags", u"rail"},
      {u"url", u"URL", u"http://x/7"},
      {u"URL", u"", u"7"},
      {u"name ", u"", u"7"},
      {u"thumbnail", u"", u"7"},
      {u"tags", u"", u"7"},
      {u"", u"", u"7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.name));
    const column_def d = columnDefinition(column{c.name, 33});
    EXPECT_EQ(d.title, c.title);
    // The given width is kept only for a titled column; a refused name gets width 0.
    EXPECT_EQ(d.width, d.title.empty() ? 0 : 33);
    Text row;
    // appendRowText appends to row, so starting from an empty row leaves exactly the cell.
    appendRowText(row, {d}, m);
    EXPECT_EQ(row, c.cell);
  }
}

TEST(ColumnView, ReplacesTheFileWholeOrNotAtAll) {
  // Five thousand x's are no JSON, so the default set is written over them.
  Startup start(std::string(5000, 'x'));
  EXPECT_EQ(readBytes("columns.json"), kDefaultFile);
  std::vector<std::string> names;
  // Listing the directory after the write checks that only these three names are there.
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // No temporary file is left beside it.
  EXPECT_EQ(names, (std::vector<std::string>{"columns.json", "output.log", "repositories"}));

  // A directory in the file's place stays as it is, and the columns are shown all the same.
  std::filesystem::remove("columns.json");
  // With a directory standing where the file goes, saving does not remove or replace it.
  std::filesystem::create_directory("columns.json");
  start.view.saveColumns();
  EXPECT_TRUE(std::filesystem::is_directory("columns.json"));
}

// A gadget number the GUI does not know returns the gadget in use, 0, and leaves the number, the
// seven descriptors, the shown columns and the GUI untouched; only the register line is logged.
TEST(ColumnView, RegisteringAMissingListChangesNothingButTheNumber) {
  Startup start(std::nullopt);
  start.gui.calls.clear();
  EXPECT_EQ(start.view.registerListGadget(4, {column{u"likes", 3}}), 0);
  EXPECT_EQ(start.view._listGadget(), 0);
  EXPECT_EQ(start.view._columns().size(), 7u);
  EXPECT_EQ(start.gui.list(0).columns, kDefaultColumns);
  EXPECT_TRUE(start.gui.calls.empty());
  EXPECT_EQ(readLogLines().back(), "repository::registerListGadget(4)");

  // A list view that exists under another number is rebuilt from the array it is given.
  start.gui.gadgets.insert(4);
  // Once gadget 4 exists, the same call takes it up and rebuilds its columns from the array given,
  // here Likes of width 3, and returns 4.
  EXPECT_EQ(start.view.registerListGadget(4, {column{u"likes", 3}}), 4);
  EXPECT_EQ(start.view._listGadget(), 4);
  EXPECT_EQ(start.gui.list(4).columns, (std::vector<Column>{{u"Likes", 3}}));
}

// With 103 columns, registering removes the first 101 and inserts the new column before the two
// left, "101" and "102".
TEST(ColumnView, RemovesNoMoreThanTheFirst101Columns) {
  Startup start(std::nullopt);
  auto& columns = start.gui.list(0).columns;
  columns.clear();
  for (int i = 0; i < 103; ++i)
    columns.push_back({toText(i), i});
  start.view.registerListGadget(0, {column{u"likes", 3}});
  EXPECT_EQ(columns, (std::vector<Column>{{u"Likes", 3}, {u"101", 101}, {u"102", 102}}));
}

}  // namespace
}  // namespace repository
