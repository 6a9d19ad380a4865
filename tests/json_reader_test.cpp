/*
 * Exercises JsonReader, which parses a byte buffer, UTF-16 text or a file into an optional
 * JsonDocument and leaves the code, text and byte offset of its latest failure on the reader. The
 * parseBytes helper sends a std::string through readJsonBuffer with its exact size, so embedded
 * zero bytes reach the parser. Several tests reuse one reader across reads and check that a later
 * success clears the error text. The cases fix which error wins for each malformed input, what may
 * follow the root value, how strings and numbers decode, member order and lookup, deep nesting,
 * large input, buffer bounds, error offsets and the memory budget.
 */
#include "repository/platform/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/support/working_directory.h"

namespace repository {
namespace {

using namespace std::string_literals;

// Passing size() rather than relying on a terminator leaves it to the reader to treat a zero byte
// as the end of input, as the "\0{}" and "{}\0garbage" cases show.
std::optional<JsonDocument> parseBytes(JsonReader& reader, const std::string& bytes) {
  return reader.readJsonBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

TEST(JsonReader, ReportsTheFirstErrorOfEachKind) {
  // Running out of input counts as end of input even at an embedded zero byte. A byte order mark,
  // a trailing comma, a literal in other letter case, a second root value, a leading plus or dot,
  // or a valid multibyte character between tokens counts as an unexpected character. "-", "1." and
  // "1e+" end the input, but a wrong byte after them is an invalid number. The bad escape in
  // "[\"\\q" is reported before the missing end.
  const struct {
    std::string input;
    const char16_t* error;
  } cases[] = {
      {"", u"Unexpected end of input"},
      {" \r\n\t", u"Unexpected end of input"},
      {"\0{}"s, u"Unexpected end of input"},
      {"\"abc", u"Unexpected end of input"},
      {"\"abc\\", u"Unexpected end of input"},
      {"\"\\u00", u"Unexpected end of input"},
      {"tru", u"Unexpected end of input"},
      {"-", u"Unexpected end of input"},
      {"1.", u"Unexpected end of input"},
      {"1e+", u"Unexpected end of input"},
      {"[", u"Unexpected end of input"},
      {"[1", u"Unexpected end of input"},
      {"[1,", u"Unexpected end of input"},
      {"{", u"Unexpected end of input"},
      {"{\"a\"", u"Unexpected end of input"},
      {"{\"a\":", u"Unexpected end of input"},
      {"{\"a\":1", u"Unexpected end of input"},
      {"{\"a\":1,", u"Unexpected end of input"},
      {"{\"a\"\0:1}"s, u"Unexpected end of input"},
      {"\xEF\xBB\xBF{}", u"Unexpected character"},
      {"[1,]", u"Unexpected character"},
      {"[}", u"Unexpected character"},
      {"[1}", u"Unexpected character"},
      {"{\"a\":1]", u"Unexpected character"},
      {"{\"a\":1 \"b\":2}", u"Unexpected character"},
      {"trUe", u"Unexpected character"},
      {"TRUE", u"Unexpected character"},
      {"nulll", u"Unexpected character"},
      {"{} {}", u"Unexpected character"},
      {"{}x", u"Unexpected character"},
      {"+1", u"Unexpected character"},
      {".5", u"Unexpected character"},
      {"[\xC3\xA9]", u"Unexpected character"},
      {"-a", u"Invalid numeric value"},
      {"1.x", u"Invalid numeric value"},
      {"1ex", u"Invalid numeric value"},
      {"-\xFF", u"Invalid numeric value"},
      {"\"\\q\"", u"Invalid escape sequence"},
      {"\"\\u12g4\"", u"Invalid escape sequence"},
      {"[\"\\q", u"Invalid escape sequence"},
      {"{\"a\" 1}", u"Expected a ':' character"},
      {"{\"a\",1}", u"Expected a ':' character"},
      {"{\"a\":1,}", u"A member name (string) is expected"},
      {"{1:2}", u"A member name (string) is expected"},
      {"{'a':1}", u"A member name (string) is expected"},
  };
  // A fresh reader per case, so no error from an earlier case can satisfy the check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    JsonReader reader;
    EXPECT_FALSE(parseBytes(reader, c.input));
    // Only the text is compared; the matching code is checked in the next test.
    EXPECT_EQ(reader.jsonErrorText(), c.error);
  }
}

// The reader hands its errors around as codes; the log's text of each is the one the catalogue
// has always written.
TEST(JsonReader, TellsEachErrorByItsCodeAndTheLogsText) {
  // Rows with an empty input have no document that fails with that code here: OutOfMemory needs a
  // memory budget and CannotOpen a file, and both are covered by later tests.
  const struct {
    JsonError code;
    const char16_t* text;
    std::string input;  // a document that fails with it; empty: none does
  } cases[] = {
      {JsonError::None, u"", "{}"},
      {JsonError::OutOfMemory, u"Out of memory", ""},
      {JsonError::EndOfInput, u"Unexpected end of input", "[1,"},
      {JsonError::UnexpectedCharacter, u"Unexpected character", "[1,]"},
      {JsonError::InvalidNumber, u"Invalid numeric value", "-a"},
      {JsonError::InvalidEscape, u"Invalid escape sequence", "\"\\q\""},
      {JsonError::ColonExpected, u"Expected a ':' character", "{\"a\" 1}"},
      {JsonError::NameExpected, u"A member name (string) is expected", "{1:2}"},
      {JsonError::CannotOpen, u"Cannot open file", ""},
  };
  // A code added to JsonError without a row here stops the build, because the row count must equal
  // JsonError::Count.
  static_assert(std::size(cases) == static_cast<std::size_t>(JsonError::Count));
  for (const auto& c : cases) {
    // The expected text is UTF-16, so it is converted for the trace message.
    SCOPED_TRACE(toUtf8(c.text));
    // The free function maps a code to its text without any reader.
    EXPECT_EQ(jsonErrorText(c.code), c.text);
    if (c.input.empty()) continue;
    JsonReader reader;
    // Only the None row, "{}", parses; every other input must fail with exactly its row's code and
    // the matching text on the reader.
    EXPECT_EQ(parseBytes(reader, c.input).has_value(), c.code == JsonError::None);
    EXPECT_EQ(reader.jsonError(), c.code);
    EXPECT_EQ(reader.jsonErrorText(), c.text);
  }
}

TEST(JsonReader, AcceptsWhatMayFollowTheRootValue) {
  // After the root the reader accepts whitespace, a zero byte (the end of input) or bytes that
  // read as spaces. A bare scalar is a valid root.
  const std::string cases[] = {
      "{} \r\n\t",
      "{}\0garbage"s,
      "[1]\xFF",              // a bad byte reads as a space
      "[1]\xF0\x9F\x98\x80",  // so does a four-byte character
      "[\xFF 1\xC0]",         // between tokens too
      "true",
      "\"text\"",
      "-12",
      "null",
      "[]",
  };
  for (const auto& input : cases) {
    SCOPED_TRACE(input);
    JsonReader reader;
    EXPECT_TRUE(parseBytes(reader, input));
    // A successful read leaves an empty error text.
    EXPECT_EQ(reader.jsonErrorText(), u"");
  }
}

TEST(JsonReader, DecodesStringsByteForByte) {
  // A valid two- or three-byte sequence becomes one UTF-16 unit. A four-byte sequence, a stray
  // byte, a run of continuation bytes or a cut-short sequence each becomes a single space.
  // Surrogates survive unpaired, whether from three bytes or from an escape. Two escapes that form
  // a pair give one character outside the BMP.
  const struct {
    std::string input;
    Text text;
  } cases[] = {
      {"\"\\u00e9\\u00C9\"", u"éÉ"},
      {"\"\xC3\xA9\xE2\x82\xAC\"", u"é€"},
      {"\"a\xF0\x9F\x98\x80z\"", u"a z"},           // four bytes: one space
      {"\"\xFF\"", u" "},                           // a stray byte
      {"\"\x80\x80\x80x\"", u" x"},                 // a stray run of continuations
      {"\"\xE2\x82x\"", u" x"},                     // a cut-short sequence
      {"\"\xED\xA0\x80\"", Text(1, u'\xD800')},     // a surrogate in three bytes
      {"\"\\ud83d\\ude00\"", u"\U0001F600"},        // a pair from two escapes
      {"\"\\udc00x\"", Text(1, u'\xDC00') + u"x"},  // a lone surrogate survives
      {"\"a\tb\x01\r\n\"", u"a\tb\x01\r\n"},        // control characters stand for themselves
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", u"\"\\/\b\f\n\r\t"},
      {"\"\xC1\xA2\"", u"b"},   // overlong forms are not rejected
      {"\"ab\xC0\xA2", u"ab"},  // an overlong quotation mark ends the string
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    JsonReader reader;
    const auto document = parseBytes(reader, c.input);
    // The error texts are ASCII, so copying each unit into a char is enough for the failure
    // message.
    ASSERT_TRUE(document) << std::string(reader.jsonErrorText().begin(),
                                         reader.jsonErrorText().end());
    EXPECT_EQ(document->root().string(), c.text);
  }
}

TEST(JsonReader, HoldsIntegersModulo64BitsAndOtherNumbersAsDoubles) {
  // Integers wrap modulo 2^64. For example, 9223372036854775808 is 2^63 and reads as the int64
  // minimum, and 18446744073709551617 is 2^64 + 1 and reads as 1. Leading zeros and "-0" stay
  // integers. A fraction or an exponent makes a double: an exponent too large overflows to
  // ±infinity and one too small gives 0.
  const struct {
    std::string input;
    bool integral;
    std::int64_t integer;
    double real;
  } cases[] = {
      {"0", true, 0, 0},
      {"-0", true, 0, 0},
      {"007", true, 7, 0},
      {"-12", true, -12, 0},
      {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max(), 0},
      {"9223372036854775808", true, std::numeric_limits<std::int64_t>::min(), 0},
      {"18446744073709551617", true, 1, 0},
      {"12.5", false, 0, 12.5},
      {"-0.5", false, 0, -0.5},
      {"1E3", false, 0, 1000},
      {"25e-1", false, 0, 2.5},
      {"1e+2", false, 0, 100},
      {"1e400", false, 0, std::numeric_limits<double>::infinity()},
      {"-1e400", false, 0, -std::numeric_limits<double>::infinity()},
      {"1e-400", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    JsonReader reader;
    const auto document = parseBytes(reader, c.input);
    ASSERT_TRUE(document);
    // Each value answers all three accessors, and the one that does not apply gives 0.
    EXPECT_EQ(document->root().isInteger(), c.integral);
    EXPECT_EQ(document->root().integer(), c.integer);
    EXPECT_EQ(document->root().real(), c.real);
  }
}

TEST(JsonReader, KeepsEveryMemberInOrderAndLetsTheLastOfANameWin) {
  JsonReader reader;
  // Four members are kept although "name" appears twice.
  const auto document = parseBytes(reader, R"({"name":"a","Name":"b","name":"c","n":[1,{}]})");
  ASSERT_TRUE(document);
  const JsonValue& root = document->root();
  ASSERT_EQ(root.members().size(), 4u);
  EXPECT_EQ(root.members()[1].name(), u"Name");
  // Lookup returns the last member of an equal name, so the second "name" wins.
  EXPECT_EQ(root.member(u"name")->string(), u"c");
  EXPECT_EQ(root.member(u"Name")->string(), u"b");
  // Lookup is case-sensitive, and an absent name gives nullptr.
  EXPECT_EQ(root.member(u"NAME"), nullptr);
  const auto elements = root.member(u"n")->elements();
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].integer(), 1);
  EXPECT_TRUE(elements[1].isObject());
}

TEST(JsonReader, SurvivesAMillionNestedBrackets) {
  // Neither parsing nor releasing may recurse once per level, or a million levels would exhaust
  // the stack.
  const std::size_t depth = 1'000'000;
  JsonReader reader;
  const std::string open(depth, '[');
  // An unclosed nest fails as end of input, and the same reader then parses the closed one.
  EXPECT_FALSE(parseBytes(reader, open));
  EXPECT_EQ(reader.jsonErrorText(), u"Unexpected end of input");

  auto document = parseBytes(reader, open + std::string(depth, ']'));
  ASSERT_TRUE(document);
  const JsonValue* value = &document->root();
  std::size_t levels = 0;
  // The innermost array is empty, so the walk stops after depth - 1 steps. For depth 3, "[[[]]]"
  // takes two steps.
  while (value->isArray() && !value->elements().empty()) {
    value = &value->elements()[0];
    ++levels;
  }
  EXPECT_EQ(levels, depth - 1);
  document.reset();  // releasing must not recurse either

  // A million objects, each holding the next under "a", with 1 innermost, check deep objects as
  // well as arrays.
  std::string objects;
  for (std::size_t i = 0; i < depth; ++i)
    objects += "{\"a\":";
  objects += "1" + std::string(depth, '}');
  EXPECT_TRUE(parseBytes(reader, objects));
}

TEST(JsonReader, ReadsAHundredMegabyteString) {
  // 100u << 20 is 104857600 bytes. Each 'x' is one UTF-16 unit, so the decoded size equals the
  // byte count.
  std::string input = "\"" + std::string(100u << 20, 'x') + "\"";
  JsonReader reader;
  const auto document = parseBytes(reader, input);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->root().string().size(), 100u << 20);
}

TEST(JsonReader, ReadsTextUpToItsFirstZeroAndKeepsLoneSurrogates) {
  JsonReader reader;
  const Text lone(1, u'\xD800');
  // readJsonText stops at the first zero unit, so "junk" is never seen, and the lone surrogate
  // reaches the string unchanged.
  auto document = reader.readJsonText(u"[\"" + lone + u"\"]" + Text(1, u'\0') + u"junk");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->root().elements()[0].string(), lone);

  EXPECT_FALSE(reader.readJsonText(u"[1,]"));
  EXPECT_EQ(reader.jsonErrorText(), u"Unexpected character");
  // U+FEFF at the start of text is rejected just as the UTF-8 byte order mark is.
  EXPECT_FALSE(reader.readJsonText(u"\xFEFF{}"));
  EXPECT_EQ(reader.jsonErrorText(), u"Unexpected character");
}

TEST(JsonReader, ReadsOnlyTheGivenPartOfABuffer) {
  JsonReader reader;
  const std::string bytes = "[1]garbage";
  // The length bounds the read: 3 bytes is "[1]", and 4 takes in the 'g', which becomes an
  // unexpected character.
  EXPECT_TRUE(reader.readJsonBuffer(bytes.data(), 3));
  EXPECT_FALSE(reader.readJsonBuffer(bytes.data(), 4));
  EXPECT_EQ(reader.jsonErrorText(), u"Unexpected character");
  EXPECT_FALSE(reader.readJsonBuffer(bytes.data(), 0));
  EXPECT_EQ(reader.jsonErrorText(), u"Unexpected end of input");
  // A null pointer or a negative size fails; only the failure is checked, not its text.
  EXPECT_FALSE(reader.readJsonBuffer(nullptr, 3));
  EXPECT_FALSE(reader.readJsonBuffer(bytes.data(), -1));
}

TEST(JsonReader, SaysWhereItMetItsError) {
  const struct {
    // Offsets count bytes of the buffer. In the second case, 13 is the '2' standing where ':' was
    // expected. In the third case, é takes two bytes, so the byte after "\q" is 7. For "[1, 2" the
    // offset is its length, and for the zero byte it is that byte's index, 3.
    std::string json;
    std::size_t offset;
  } cases[] = {
      {"[1,2,]", 5},
      {"{\"a\":1,\n \"b\" 2}", 13},
      {"  \"\xC3\xA9\\q\"", 7},  // just after the escape
      {"[1, 2", 5},
      {std::string("[1,\0x]", 6), 3},
  };
  // One reader serves every case, so each offset must be replaced by the latest read.
  JsonReader reader;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_FALSE(reader.readJsonBuffer(c.json.data(), static_cast<std::int64_t>(c.json.size())));
    EXPECT_EQ(reader.jsonErrorOffset(), c.offset);
  }
}

TEST(JsonReader, FailsAParseThatWouldPassItsMemoryBudget) {
  // The large array is 40003 bytes, under maxFileBytes, so the 64 KiB memory budget is what fails
  // it. The small one before and after shows the budget applies per read and that the reader
  // recovers.
  JsonReader reader(JsonReader::Limits{.maxFileBytes = 1 << 20, .memoryBudget = 64 * 1024});
  const std::string small = "[1,2,3]";
  std::string large = "[0";
  for (int i = 0; i < 20'000; ++i)
    large += ",0";
  large += "]";
  EXPECT_TRUE(reader.readJsonBuffer(small.data(), static_cast<std::int64_t>(small.size())));
  EXPECT_FALSE(reader.readJsonBuffer(large.data(), static_cast<std::int64_t>(large.size())));
  EXPECT_EQ(reader.jsonErrorText(), u"Out of memory");
  EXPECT_TRUE(reader.readJsonBuffer(small.data(), static_cast<std::int64_t>(small.size())));
  EXPECT_EQ(reader.jsonErrorText(), u"");
}

TEST(JsonReader, ReadsFilesAndSaysWhenOneCannotBeOpened) {
  // The files are made in the test's own working directory, so the relative names below resolve
  // there.
  tests::TemporaryWorkingDirectory directory;
  tests::writeBytes("empty.json", "");
  tests::writeBytes("good.json", "{\"a\":[true,false,null]}");
  std::filesystem::create_directory("folder.json");
  JsonReader reader;

  // An empty file parses as empty input rather than failing to open.
  EXPECT_FALSE(reader.readJsonFile(u"empty.json"));
  EXPECT_EQ(reader.jsonErrorText(), u"Unexpected end of input");
  const auto document = reader.readJsonFile(u"good.json");
  ASSERT_TRUE(document);
  EXPECT_EQ(reader.jsonErrorText(), u"");
  EXPECT_TRUE(document->root().member(u"a")->elements()[0].boolean());
  // A missing file, a directory and an empty path all fail at opening.
  for (const char16_t* path : {u"missing.json", u"folder.json", u""}) {
    EXPECT_FALSE(reader.readJsonFile(path));
    EXPECT_EQ(reader.jsonErrorText(), u"Cannot open file");
  }
}

}  // namespace
}  // namespace repository
