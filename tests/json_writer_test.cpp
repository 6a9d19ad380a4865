/*
 * Checks formatJsonArray, which writes a list of JsonWriterObject name/value lists as the column
 * file layout: CRLF line ends, two spaces of indent per level, the keys of each object padded so
 * their colons line up, and "[]" for an empty list. It also checks that escaping and encoding go
 * one UTF-16 unit at a time, and that JsonReader with readRecordArray reads the output back into
 * column records that write the same bytes again.
 */
#include "repository/platform/json_writer.h"

#include <gtest/gtest.h>

#include "repository/catalogue/binding.h"
#include "repository/platform/json_reader.h"

namespace repository {
namespace {

JsonWriterObject columnObject(std::int64_t width, TextView name) {
  // Members are written in the order given: width first, then name.
  return {{u"width", width}, {u"name", name}};
}

TEST(JsonWriter, WritesTheColumnFileLayout) {
  // Padding is per object. "a" gets three spaces to match "long", "bb" in an object of its own
  // gets none, and "name" gets one space to match "width".
  const struct {
    const char* name;
    std::vector<JsonWriterObject> objects;
    std::string bytes;
  } cases[] = {
      {"no objects", {}, "[]"},
      {"two columns",
       {columnObject(240, u"name"), columnObject(60, u"version")},
       "[\r\n"
       "  {\r\n"
       "    \"width\": 240,\r\n"
       "    \"name\" : \"name\"\r\n"
       "  },\r\n"
       "  {\r\n"
       "    \"width\": 60,\r\n"
       "    \"name\" : \"version\"\r\n"
       "  }\r\n"
       "]"},
      {"keys padded to the longest of their own object",
       {{{u"a", std::int64_t{1}}, {u"long", std::int64_t{2}}}, {{u"bb", TextView(u"x")}}},
       "[\r\n  {\r\n    \"a\"   : 1,\r\n    \"long\": 2\r\n  },\r\n"
       "  {\r\n    \"bb\": \"x\"\r\n  }\r\n]"},
      {"integers",
       {columnObject(-2147483648LL, u""), columnObject(0, u"")},
       "[\r\n  {\r\n    \"width\": -2147483648,\r\n    \"name\" : \"\"\r\n  },\r\n"
       "  {\r\n    \"width\": 0,\r\n    \"name\" : \"\"\r\n  }\r\n]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatJsonArray(c.objects), c.bytes);
  }
}

TEST(JsonWriter, EscapesAndEncodesEachCodeUnitOnItsOwn) {
  const struct {
    Text name;
    std::string written;
  } cases[] = {
      {u"\"\\/", "\"\\\"\\\\/\""},
      {u"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {Text(u"\0\x01\x1f\x20\x7f", 5), "\"\\u0000\\u0001\\u001f \x7f\""},
      {u"\u00e9\u20ac", "\"\xC3\xA9\xE2\x82\xAC\""},
      {u"\U0001F600", "\"\xED\xA0\xBD\xED\xB8\x80\""},  // the pair as two three-byte sequences
      {u"\xD800x\xDFFF", "\"\xED\xA0\x80x\xED\xBF\xBF\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string bytes =
        formatJsonArray(std::vector<JsonWriterObject>{columnObject(1, c.name)});
    const std::string prefix = "[\r\n  {\r\n    \"width\": 1,\r\n    \"name\" : ";
    EXPECT_EQ(bytes, prefix + c.written + "\r\n  }\r\n]");

    // The reader gets back every unit, and writing what it read gives the same bytes.
    JsonReader reader;
    const auto document =
        reader.readJsonBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    ASSERT_TRUE(document);
    std::vector<column> records;
    // readRecordArray fills one column record per object of the root array.
    readRecordArray(document->root(), records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, c.name);
    EXPECT_EQ(formatJsonArray(
                  std::vector<JsonWriterObject>{columnObject(records[0].width, records[0].name)}),
              bytes);
  }
}

}  // namespace
}  // namespace repository
