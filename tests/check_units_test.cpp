// The small pieces of repository-check: where an offset stands in a text, the name a typo was
// meant to be, locations and quoted values for sentences, and the PNG and base64 of the page.

#include <gtest/gtest.h>

#include "repository/platform/image.h"
#include "tools/repository_check/nearest_name.h"
#include "tools/repository_check/png_writer.h"
#include "tools/repository_check/problem.h"
#include "tools/repository_check/text_position.h"

namespace repository::check {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(TextPosition, CountsLinesAtEveryLineEndAndColumnsInCharacters) {
  const struct {
    const char* name;
    std::string text;
    std::size_t offset;
    std::int64_t line, column;
  } cases[] = {
      {"start", "{}", 0, 1, 1},
      {"first line", "{\"a\" x}", 5, 1, 6},
      {"after LF", "{\n  x", 4, 2, 3},
      {"after CR LF, one line end", "{\r\n  x", 5, 2, 3},
      {"after a lone CR", "{\r\r  x", 5, 3, 3},
      {"two-byte characters count once", "{\"\xC3\xA9\xC3\xA9\" x", 8, 1, 7},
      {"a four-byte character is one space to the reader", "\"\xF0\x9F\x98\x80\" x", 7, 1, 5},
      {"an offset past the end stops there", "ab", 10, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TextPosition position = textPosition(bytesOf(c.text), c.offset);
    EXPECT_EQ(position.line, c.line);
    EXPECT_EQ(position.column, c.column);
  }
}

TEST(NearestName, GuessesTheKnownNameATypoWasMeantToBe) {
  static constexpr std::u16string_view kKnown[] = {u"mod_id", u"name", u"author_name", u"thumbnail",
                                                   u"views",  u"url",  u"files"};
  const struct {
    std::u16string_view name;
    std::u16string_view guess;  // empty: none
  } cases[] = {
      {u"thumbail", u"thumbnail"},   // a letter left out
      {u"thumbnial", u"thumbnail"},  // two swapped
      {u"Name", u"name"},            // case counts, as in the binding
      {u"mod-id", u"mod_id"},
      {u"autor_nam", u"author_name"},  // two edits
      {u"athr_nm", u""},               // four
      {u"name", u""},                  // known: no guess
      {u"ur", u""},                    // too short to guess from
      {u"description", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.name));
    const auto guess = nearestName(c.name, kKnown);
    EXPECT_EQ(guess.value_or(u""), c.guess);
  }
  EXPECT_EQ(editDistance(u"kitten", u"sitting", 5), 3u);
  EXPECT_EQ(editDistance(u"kitten", u"sitting", 2), 3u);  // past the limit: limit + 1
}

TEST(ProblemText, LocationsPatternsAndQuotedValues) {
  EXPECT_EQ(locationPattern("mods[12].files[0].url"), "mods[*].files[*].url");
  EXPECT_EQ(locationPattern("line 3, column 5"), "line 3, column 5");
  EXPECT_EQ(locationPattern("mods[].x[1a]"), "mods[].x[1a]");
  EXPECT_EQ(modOfPath("mods[12].files[0].url"), 12);
  EXPECT_EQ(modOfPath("mods[7]"), 7);
  EXPECT_EQ(modOfPath("mods.url"), -1);
  EXPECT_EQ(modOfPath("mods[x]"), -1);
  EXPECT_EQ(modOfPath("repo_info.name"), -1);

  EXPECT_EQ(inQuotes(u"a \"b\"\\c"), R"("a \"b\"\\c")");
  EXPECT_EQ(inQuotes(u"line\nfeed\ttab\x01"), R"("line\nfeed\ttab\u0001")");
  EXPECT_EQ(inQuotes(u"caf\u00e9"), "\"caf\xC3\xA9\"");
  // Cut after the limit, never inside a surrogate pair, marked with an ellipsis.
  EXPECT_EQ(inQuotes(u"abcdef", 4), "\"abcd\xE2\x80\xA6\"");
  EXPECT_EQ(inQuotes(u"abc\U0001F600", 4), "\"abc\xE2\x80\xA6\"");
  EXPECT_EQ(counted(1, "error", "errors"), "1 error");
  EXPECT_EQ(counted(0, "error", "errors"), "0 errors");
}

TEST(PngWriter, WritesPicturesThatTheClientsDecoderReadsBackExactly) {
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "with alpha" : "opaque");
    Image image = *allocateImage(7, 3);
    image.has_alpha = alpha;
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
      image.pixels[i] = static_cast<std::uint8_t>(i * 37);
    if (!alpha)
      for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;
    const auto png = encodePng(image);
    ASSERT_TRUE(png);
    ImageLoader loader;
    loader.registerDecoder(pngDecoder());
    const auto back = loader.load(asBytes(*png));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 7);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(back->has_alpha, alpha);
    EXPECT_EQ(back->pixels, image.pixels);
  }
  EXPECT_FALSE(encodePng(Image{}));
}

TEST(Base64, EncodesWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"foobar", "Zm9vYmFy"},
      {"\xFF\xFE", "//4="},
  };
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(base64(bytes), text) << bytes;
}

}  // namespace
}  // namespace repository::check
