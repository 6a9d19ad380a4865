/*
 * Checks how parsed JSON is bound to the catalogue's records: readRecord fills one record from a
 * value, readRecordArray fills a vector, and readModsDocument reads a mods document either from a
 * parsed document's root or straight from the reader's events over a file read under a
 * MemoryBudget. The tests fix the conversion rules for numbers, texts, arrays and repeated
 * members, and show that a read replaces what a record held. The two mods paths are compared
 * record for record, and the streaming path is checked for how it reports input that does not
 * parse or is no object, and for what it tells a BindingObserver.
 */
#include "repository/catalogue/binding.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "repository/platform/json_reader.h"
#include "tests/support/records.h"
#include "tests/support/working_directory.h"
#include "tools/mods_generator.h"

namespace repository {
namespace {

// Reads the text into a document; if it does not parse, the test fails showing the text, and an
// empty document, made from a fresh Arena and a default JsonValue, is returned so the caller can
// go on.
JsonDocument parse(const std::string& text) {
  JsonReader reader;
  auto document = reader.readJsonBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  EXPECT_TRUE(document) << text;
  return document ? std::move(*document) : JsonDocument(Arena(), JsonValue());
}

// A mod read on its own, with the pool that holds its texts.
struct ReadMod {
  TextPool pool;
  mod record;
};

// The document goes out of scope on return while the record is still used, so the record must hold
// its texts in read.pool or in itself, not in the document.
ReadMod readMod(const std::string& text) {
  const JsonDocument document = parse(text);
  ReadMod read;
  readRecord(document.root(), read.record, read.pool);
  return read;
}

// Fractions go toward zero (12.9 to 12, -0.5 to 0), true and false give 1 and 0, and every other
// kind gives 0. Whole numbers out of range wrap modulo 2^32, so 2^32 + 1 gives 1 and 2^31 gives
// the lowest int32, while 1e300 and -1e300 saturate.
TEST(Binding, ConvertsNumbersBooleansAndOtherKindsToInt32) {
  const struct {
    const char* json;
    std::int32_t views;
  } cases[] = {
      {"12", 12},
      {"-12", -12},
      {"12.9", 12},
      {"-12.9", -12},
      {"-0.5", 0},
      {"true", 1},
      {"false", 0},
      {"\"123\"", 0},
      {"null", 0},
      {"[1]", 0},
      {"{\"a\":1}", 0},
      {"4294967297", 1},                                          // 2^32 + 1
      {"2147483648", std::numeric_limits<std::int32_t>::min()},   // 2^31
      {"-2147483649", std::numeric_limits<std::int32_t>::max()},  // wraps the other way
      {"1e300", std::numeric_limits<std::int32_t>::max()},        // saturates
      {"-1e300", std::numeric_limits<std::int32_t>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Each value is bound as the views member of an otherwise empty mod.
    EXPECT_EQ(readMod(std::string("{\"views\":") + c.json + "}").record.views, c.views);
  }
}

// Only a JSON string gives text: the number 1.2 gives the empty text, not its spelling, and so do
// booleans, null and arrays.
TEST(Binding, TakesTextOnlyFromStrings) {
  const struct {
    const char* json;
    Text version;
  } cases[] = {
      {"\"1.2\"", u"1.2"}, {"1.2", u""},     {"true", u""},
      {"null", u""},       {"[\"a\"]", u""}, {"\"\"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(readMod(std::string("{\"version\":") + c.json + "}").record.version, c.version);
  }
}

TEST(Binding, GivesOneListElementPerArrayElement) {
  // A tags member that is not an array gives no tags; in an array, an element that is not a string
  // keeps its place as an empty text, so positions match the document.
  EXPECT_TRUE(readMod(R"({"tags":"a"})").record.tags.empty());
  EXPECT_EQ(texts(readMod(R"({"tags":["a",1,"b"]})").record.tags),
            (std::vector<Text>{u"a", u"", u"b"}));

  // In the mods array, 7 and null become mods with default fields, so the count is 3, and the
  // first mod's files bind as records of their own.
  const JsonDocument document = parse(R"({"mods":[{"name":"x","files":[{"url":"u"}]},7,null]})");
  repo_mods record;
  readRecord(document.root(), record);
  ASSERT_EQ(record.mods.size(), 3u);
  EXPECT_EQ(record.mods[0].name, u"x");
  ASSERT_EQ(record.mods[0].files.size(), 1u);
  EXPECT_EQ(record.mods[0].files[0].url, u"u");
  EXPECT_EQ(record.mods[1].name, u"");
  EXPECT_TRUE(record.mods[2].files.empty());
}

// A mod's tags are held as their joined text, told apart by the separators where no tag holds
// one, and by where each starts where one does. Each tag reads back as it stood, in either form
// of text, whatever its neighbours hold.
TEST(Binding, KeepsEachTagApartInTheirJoinedText) {
  // Each case gives the tags expected and their text joined with ", ": ["x",", ",""] joins to "x"
  // + ", " + ", " + ", " + "", that is "x, , , ", so the joined text alone cannot say where each
  // tag ends.
  const struct {
    const char* name;
    std::string tags;
    std::vector<Text> expected;
    Text joined;
  } cases[] = {
      {"none", "[]", {}, u""},
      {"one empty", R"([""])", {u""}, u""},
      {"plain", R"(["a","bc"])", {u"a", u"bc"}, u"a, bc"},
      {"a separator in the first", R"(["a, b","c"])", {u"a, b", u"c"}, u"a, b, c"},
      {"a separator alone, then empty", R"(["x",", ",""])", {u"x", u", ", u""}, u"x, , , "},
      {"commas and spaces at the ends",
       R"(["a,"," b",",",","])",
       {u"a,", u" b", u",", u","},
       u"a,,  b, ,, ,"},
      {"not strings", R"([1,"a",{"b":2},["c"]])", {u"", u"a", u"", u""}, u", a, , "},
      {"Latin-1, then wider",
       R"(["\u00e9t\u00e9","\u4e2d","x"])",
       {u"\u00e9t\u00e9", u"\u4e2d", u"x"},
       u"\u00e9t\u00e9, \u4e2d, x"},
      {"wide with a separator", R"(["\u4e2d, x","y"])", {u"\u4e2d, x", u"y"}, u"\u4e2d, x, y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Bound as the only mod's tags; the count, each tag and then the joined text are compared.
    const repo_mods read = readModsDocument(parse(R"({"mods":[{"tags":)" + c.tags + "}]}").root());
    ASSERT_EQ(read.mods.size(), 1u);
    EXPECT_EQ(read.mods[0].tags.size(), c.expected.size());
    EXPECT_EQ(texts(read.mods[0].tags), c.expected);
    EXPECT_EQ(read.mods[0].tags_string, c.joined);
  }

  // Lists of megabytes, which the pool takes over whole or copies with where each tag starts.
  const struct {
    const char* json;
    Text text;
  } middles[] = {{"", u""}, {"a, b", u"a, b"}, {"\\u4e2d", u"\u4e2d"}};
  for (const auto& middle : middles) {
    SCOPED_TRACE(middle.json);
    std::string json = R"({"mods":[{"tags":[)";
    std::vector<Text> expected;
    Text joined;
    // Tag 150,000 of 300,000 is the case's own, so the odd tag lies deep within a list of
    // megabytes; the expected tags and the joined text are built beside the JSON.
    for (int i = 0; i < 300'000; ++i) {
      const std::string tag = i == 150'000 ? std::string(middle.json) : "t" + std::to_string(i);
      json += (i > 0 ? ",\"" : "\"") + tag + "\"";
      expected.push_back(i == 150'000 ? middle.text : fromLatin1(tag));
      joined += (i > 0 ? u", " : u"") + expected.back();
    }
    const repo_mods read = readModsDocument(parse(json + "]}]}").root());
    ASSERT_EQ(read.mods.size(), 1u);
    // EXPECT_TRUE on the comparison rather than EXPECT_EQ, so a failure does not print megabytes
    // of text.
    EXPECT_TRUE(texts(read.mods[0].tags) == expected);
    EXPECT_TRUE(read.mods[0].tags_string == joined);
  }
}

// Member names must match exactly: "Repository", "Name" and "MODS" bind nothing, and unknown
// members such as "extra" are skipped without disturbing the fields around them.
TEST(Binding, ReadsEveryFieldOfNestedRecordsByExactName) {
  const JsonDocument document = parse(R"({
    "repository": {"name": "Main", "guid": "g", "description": "d", "maintainer": "m",
                   "url": "u", "info_url": "i", "changed": 5, "extra": 1},
    "mods": {"url": "mods.json", "changed": 1, "age": 3600, "enc": "aes"},
    "locale": {"url": "locale.json", "age": -1},
    "Repository": {"name": "ignored"}
  })");
  repo_main record;
  readRecord(document.root(), record);
  EXPECT_EQ(record.repository.name, u"Main");
  EXPECT_EQ(record.repository.guid, u"g");
  EXPECT_EQ(record.repository.description, u"d");
  EXPECT_EQ(record.repository.maintainer, u"m");
  EXPECT_EQ(record.repository.url, u"u");
  EXPECT_EQ(record.repository.info_url, u"i");
  EXPECT_EQ(record.repository.changed, 5);
  EXPECT_EQ(record.mods.url, u"mods.json");
  EXPECT_EQ(record.mods.changed, 1);
  EXPECT_EQ(record.mods.age, 3600);
  EXPECT_EQ(record.mods.enc, u"aes");
  EXPECT_EQ(record.locale.url, u"locale.json");
  EXPECT_EQ(record.locale.age, -1);

  const ReadMod read = readMod(R"({"Name":"x","MODS":[],"mod_id":1,"author_id":2,"author_name":"a",
    "thumbnail":"t","views":3,"downloads":4,"likes":5,"created":6,"changed":7,
    "tags_string":"s","state":"st","url":"l",
    "files":[{"file_id":8,"filename":"f","downloads":9,"url":"fu"}]})");
  const mod& m = read.record;
  EXPECT_EQ(m.name, u"");
  EXPECT_EQ(m.mod_id, 1);
  EXPECT_EQ(m.author_id, 2);
  EXPECT_EQ(m.author_name, u"a");
  EXPECT_EQ(m.thumbnail, u"t");
  EXPECT_EQ(m.views + m.downloads + m.likes + m.created + m.changed, 3 + 4 + 5 + 6 + 7);
  EXPECT_EQ(m.tags_string, u"s");
  EXPECT_EQ(m.state, u"st");
  EXPECT_EQ(m.url, u"l");
  ASSERT_EQ(m.files.size(), 1u);
  EXPECT_EQ(m.files[0].file_id, 8);
  EXPECT_EQ(m.files[0].filename, u"f");
  EXPECT_EQ(m.files[0].downloads, 9);
  EXPECT_EQ(m.files[0].url, u"fu");
}

// The second of two equal members decides the field even when it is of the wrong kind: "tags":5
// leaves no tags, and the second files array replaces the first, so files[0] has no url.
TEST(Binding, LetsTheLastOfTwoEqualMembersWin) {
  EXPECT_EQ(readMod(R"({"name":"first","name":"second"})").record.name, u"second");
  EXPECT_TRUE(readMod(R"({"tags":["a"],"tags":5})").record.tags.empty());
  EXPECT_EQ(readMod(R"({"files":[{"url":"a"}],"files":[{"filename":"b"}]})").record.files[0].url,
            u"");
}

// A read starts from a fresh record: fields the new document lacks go back to their defaults, and
// a root that is no object, whether an array, a string or a number, leaves no mods.
TEST(Binding, ReplacesWhatARecordHeldBefore) {
  repo_mods record;
  const JsonDocument first = parse(R"({"mod_base_url":"b","mods":[{"name":"a"},{},{}]})");
  readRecord(first.root(), record);
  ASSERT_EQ(record.mods.size(), 3u);

  const JsonDocument second = parse(R"({"mods":[{"author_name":"z"}]})");
  readRecord(second.root(), record);
  ASSERT_EQ(record.mods.size(), 1u);
  EXPECT_EQ(record.mods[0].name, u"");
  EXPECT_EQ(record.mods[0].author_name, u"z");
  EXPECT_EQ(record.mod_base_url, u"");

  for (const char* root : {"[{\"name\":\"a\"}]", "\"name\"", "12"}) {
    SCOPED_TRACE(root);
    readRecord(parse(root).root(), record);
    EXPECT_TRUE(record.mods.empty());
  }
}

// The catalogue binds mods documents straight from the parser's events. The same documents read
// through a parsed document must give the very same records, whatever they hold.
TEST(Binding, ReadsAModsDocumentAlikeFromTheParserAndFromAParsedDocument) {
  // Three hundred generated mods, next to hand-written documents aimed at the order of members,
  // wrong kinds, escapes, number conversions and very long texts.
  tools::ModsDocumentOptions options;
  options.mods = 300;
  const struct {
    const char* name;
    std::string json;
  } cases[] = {
      {"generated", tools::generateModsDocument(options)},
      {"bases after the mods",
       R"({"mods":[{"url":"1","thumbnail":"t","files":[{"url":"f"},3]},{},7],
           "mod_base_url":"http://m/","thumbnail_base_url":"http://t/","file_base_url":"http://f/"})"},
      {"a base before and after the mods",
       R"({"mod_base_url":"a/","mods":[{"url":"1"}],"mod_base_url":"bb/"})"},
      {"a base that stops being a string",
       R"({"mod_base_url":"a/","mods":[{"url":"1"},{}],"mod_base_url":5})"},
      {"mods twice",
       R"({"mods":[{"name":"first"}],"mods":[{"name":"second","changed":2},{"name":"third","changed":3}]})"},
      {"elements of every kind",
       R"({"mods":[7,null,"x",true,[1,[2]],
           {"files":[1,[2],{"url":"u"},null],"tags":["a",{"b":1},["c"],2,null,"d"]}]})"},
      {"members of the wrong kind",
       R"({"repo_info":[1],"mod_base_url":{"a":1},"mods":[{"name":1,"mod_id":"2","tags":"t",
           "files":{},"url":null,"thumbnail":["x"],"changed":true,"tags_string":["s"]}]})"},
      {"repeated members",
       R"({"mods":[{"name":"a","name":"b","tags":["x"],"tags":["y","z"],"files":[{"url":"1"}],
           "files":5,"changed":1,"changed":-4}]})"},
      {"escapes and wide characters",
       "{\"mods\":[{\"name\":\"\\u00e9\\ud83d\\ude00\\ud800 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\","
       "\"tags\":[\"\\\"q\\\"\",\"a\\tb\"],\"author_name\":\"\\u0000x\",\"n\\u0061me\":\"esc\"}]}"},
      {"numbers",
       R"({"mods":[{"changed":1e3},{"changed":-0.5},{"changed":4294967297},
           {"changed":-2147483649},{"changed":1e300},{"views":12.9,"changed":1E3}]})"},
      {"equal times keep their order",
       R"({"mods":[{"name":"a","changed":2},{"name":"b","changed":1},{"name":"c","changed":2},
           {"name":"d"},{"name":"e","changed":1}]})"},
      {"unknown members with deep values",
       R"({"x":[[[[{"mods":[{"name":"no"}]}]]]],"mods":[{"y":{"z":[{"name":"no"}]},"name":"yes"}]})"},
      {"no mods", R"({"repo_info":{"name":"n","changed":3,"url":"u"}})"},
      {"tags that hold the separator, in both forms",
       R"({"mods":[{"tags":["a, b","",", ","\u4e2d, x"]},{"tags":[",",", ,"]}]})"},
      // Texts long enough to be copied piece by piece, giving back the input behind each piece.
      {"texts of megabytes", "{\"mods\":[{\"name\":\"" + std::string(9 << 20, 'n') +
                                 "\",\"url\":\"" + std::string(5 << 20, 'u') +
                                 "\",\"version\":\"1\",\"tags\":[\"" + std::string(5 << 20, 't') +
                                 "\",\"x\"]}],\"mod_base_url\":\"b/\"}"},
  };
  // The streaming path reads from a file, so each case writes mods.json in a temporary directory.
  tests::TemporaryWorkingDirectory directory;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JsonReader reader;
    const JsonDocument document = parse(c.json);
    // The reference: the same text parsed whole and bound from its root.
    const repo_mods fromDocument = readModsDocument(document.root());

    tests::writeBytes("mods.json", c.json);
    MemoryBudget budget;
    FileBuffer input;
    // The streaming path: the file is read into a FileBuffer under a MemoryBudget, then bound from
    // the reader's events.
    ASSERT_TRUE(reader.readInput(u"mods.json", input, budget));
    repo_mods fromParser;
    ASSERT_EQ(readModsDocument(reader, input, budget, fromParser), ModsDocumentRead::Read);
    // The two records are compared through tests::describe rather than field by field.
    EXPECT_EQ(tests::describe(fromParser), tests::describe(fromDocument));
  }
}

// A root that is not an object reads as NotAnObject with no error text, while broken JSON reads as
// DoesNotParse with the reader's error text; either way the record passed in keeps what it held.
TEST(Binding, TellsADocumentThatDoesNotParseFromOneThatIsNoObject) {
  tests::TemporaryWorkingDirectory directory;
  repo_mods kept;
  kept.mods.emplace_back().name = u"kept";
  const struct {
    const char* json;
    ModsDocumentRead read;
    const char16_t* error;
  } cases[] = {
      {R"([{"mods":[]}])", ModsDocumentRead::NotAnObject, u""},
      {R"("mods")", ModsDocumentRead::NotAnObject, u""},
      {R"({"mods":[{"name":"x"},)", ModsDocumentRead::DoesNotParse, u"Unexpected end of input"},
      {R"({"mods":[{"name":"x"}]} x)", ModsDocumentRead::DoesNotParse, u"Unexpected character"},
      // Strings that no field takes are checked all the same.
      {R"({"mods":[{"description":"a\q"}]})", ModsDocumentRead::DoesNotParse,
       u"Invalid escape sequence"},
      {R"({"x":"\u12G4"})", ModsDocumentRead::DoesNotParse, u"Invalid escape sequence"},
      {R"({"x":["\u12)", ModsDocumentRead::DoesNotParse, u"Unexpected end of input"},
      {"{\"x\":\"a\xC0\x80"
       "b\"}",
       ModsDocumentRead::DoesNotParse, u"Unexpected end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    tests::writeBytes("mods.json", c.json);
    JsonReader reader;
    MemoryBudget budget;
    FileBuffer input;
    ASSERT_TRUE(reader.readInput(u"mods.json", input, budget));
    // Unlike a successful read, which replaces the record, a failing one must leave kept as it
    // was.
    EXPECT_EQ(readModsDocument(reader, input, budget, kept), c.read);
    EXPECT_EQ(reader.jsonErrorText(), c.error);
    ASSERT_EQ(kept.mods.size(), 1u);  // untouched
    EXPECT_EQ(kept.mods[0].name, u"kept");
  }
}

// What a checking tool learns from the binding: members no field takes and members of the wrong
// kind, each with its mod and its path from there in document order, and where each mod came
// from once they are sorted.
TEST(Binding, TellsAnObserverWhatItIgnoresAndWhereTheModsCameFrom) {
  // Records each note as text together with the mod it belongs to, and keeps the order the mods
  // were sorted into.
  struct Noted final : BindingObserver {
    // The place as a person reads it, "mods[2].files[0].url", so that the cases read easily.
    static std::string written(const MemberPath& member) {
      // Builds the path: the mod's position first if there is one, then index steps in brackets
      // and name steps after a dot, with no dot at the start; mod 2 with the steps files, 0, url
      // gives "mods[2].files[0].url".
      std::string text;
      if (member.mod != MemberPath::kNoMod) text = "mods[" + std::to_string(member.mod) + "]";
      for (const MemberStep& step : member.steps) {
        if (step.isIndex)
          text += "[" + std::to_string(step.index) + "]";
        else
          text += (text.empty() ? "" : ".") + toUtf8(step.name);
      }
      return text;
    }
    void unknownMember(const MemberPath& member,
                       std::span<const std::u16string_view> fields) override {
      // Adds the unknown member's own name and how many fields the record there takes, 16 for a
      // mod and 7 for repo_info, so the cases show which record was searched.
      notes.push_back("unknown " + written(member) + " (" + toUtf8(member.steps.back().name) +
                      " among " + std::to_string(fields.size()) + ")");
      modOf.push_back(member.mod);
    }
    void wrongKind(const MemberPath& member, JsonKind kind) override {
      // The kind is written as its number in JsonKind.
      notes.push_back("kind " + written(member) + " " + std::to_string(static_cast<int>(kind)));
      modOf.push_back(member.mod);
    }
    // Keeps the positions the mods had in the document, in their sorted order.
    void modsOrdered(std::span<const std::uint32_t> position) override {
      order.assign(position.begin(), position.end());
    }
    std::vector<std::string> notes;
    std::vector<std::uint32_t> modOf;
    std::vector<std::uint32_t> order;
  } observer;
  tests::TemporaryWorkingDirectory directory;
  // Misspelt names, a mod that is not an object, members of the wrong kind inside the tags and
  // files arrays and an unknown top-level member each give a note; the mods also differ in changed
  // so their order can be checked.
  tests::writeBytes("mods.json", R"({"repo_info":{"nmae":"x"},"mods":[
    {"name":"a","thumbail":"t.png","changed":1},
    7,
    {"name":2,"tags":["x",3,["y"]],"files":[{"url":1},"f"],"changed":5},
    {"changed":"9","mod_id":true}],"extra":{"deep":[1]}})");
  JsonReader reader;
  MemoryBudget budget;
  FileBuffer input;
  ASSERT_TRUE(reader.readInput(u"mods.json", input, budget));
  repo_mods mods;
  ASSERT_EQ(readModsDocument(reader, input, budget, mods, &observer), ModsDocumentRead::Read);
  // Notes come in document order, so "extra", after the mods, comes last; its count of 5 is that
  // of the top-level record's fields.
  EXPECT_EQ(observer.notes, (std::vector<std::string>{
                                "unknown repo_info.nmae (nmae among 7)",
                                "unknown mods[0].thumbail (thumbail among 16)",
                                "kind mods[1] 2",
                                "kind mods[2].name 2",
                                "kind mods[2].tags[1] 2",
                                "kind mods[2].tags[2] 4",
                                "kind mods[2].files[0].url 2",
                                "kind mods[2].files[1] 1",
                                "kind mods[3].changed 1",
                                "unknown extra (extra among 5)",
                            }));
  // The mods are told by their positions, not by a step of the path.
  constexpr std::uint32_t kNone = MemberPath::kNoMod;
  // Notes outside any mod carry kNoMod; the others carry their mod's position, so the five notes
  // from mod 2 all carry 2.
  EXPECT_EQ(observer.modOf, (std::vector<std::uint32_t>{kNone, 0, 1, 2, 2, 2, 2, 2, 3, kNone}));
  // Mod 1 is no object and mod 3's changed is a string, so both count as 0 and keep their document
  // order.
  EXPECT_EQ(observer.order, (std::vector<std::uint32_t>{2, 0, 1, 3}));  // by changed: 5, 1, 0, 0
}

// The vector is resized to the array: five columns become three, 99.9 becomes 99, the element 3
// gives a default column and the string "40" gives width 0; an empty array or a root that is no
// array leaves it empty.
TEST(Binding, ReadsArraysOfRecords) {
  std::vector<column> columns(5);
  readRecordArray(parse(R"([{"name":"likes","width":99.9,"x":1}, 3, {"width":"40"}])").root(),
                  columns);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].name, u"likes");
  EXPECT_EQ(columns[0].width, 99);
  EXPECT_EQ(columns[1].name, u"");
  EXPECT_EQ(columns[2].width, 0);

  for (const char* value : {"[]", "{\"name\":\"a\"}", "null"}) {
    SCOPED_TRACE(value);
    readRecordArray(parse(value).root(), columns);
    EXPECT_TRUE(columns.empty());
  }
}

}  // namespace
}  // namespace repository
