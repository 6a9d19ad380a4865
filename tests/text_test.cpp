/*
 * Checks the text helpers: UTF-8 encoding and decoding, including lone surrogates and bad input,
 * decimal writing, and lowering of single UTF-16 code units.
 */
#include "repository/platform/text.h"

#include <gtest/gtest.h>

#include <limits>

namespace repository {
namespace {

TEST(Text, EncodesUtf8WithPairsJoinedAndLoneSurrogatesKept) {
  const Text lone(1, u'\xD800');
  EXPECT_EQ(toUtf8(u"aé€"), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(toUtf8(lone + u"x"), "\xED\xA0\x80x");
  // Per-unit encoding writes each surrogate of a pair as its own three-byte sequence.
  EXPECT_EQ(toUtf8PerUnit(u"\U0001F600"), "\xED\xA0\xBD\xED\xB8\x80");
  // fromUtf8 reads the per-unit form back into the same units, lone surrogate included.
  EXPECT_EQ(fromUtf8(toUtf8PerUnit(u"\U0001F600" + lone)), u"\U0001F600" + lone);
}

TEST(Text, DecodesBadUtf8AsOneSpacePerBadSequence) {
  EXPECT_EQ(fromUtf8("a\xF0\x9F\x98\x80"
                     "b"),
            u"a b");
  EXPECT_EQ(fromUtf8("\xFF\xFE"), u"  ");
  // A leading byte-order mark is kept as U+FEFF, not dropped.
  EXPECT_EQ(fromUtf8("\xEF\xBB\xBFx"), u"\xFEFFx");
  EXPECT_EQ(fromUtf8(std::string_view("a\0b", 3)), Text(u"a\0b", 3));
}

TEST(Text, WritesDecimals) {
  EXPECT_EQ(toText(0), u"0");
  EXPECT_EQ(toText(-12), u"-12");
  EXPECT_EQ(toText(std::numeric_limits<std::int64_t>::min()), u"-9223372036854775808");
}

TEST(Text, LowersOneCodeUnitAtATime) {
  const struct {
    char16_t in, out;
  } cases[] = {{u'A', u'a'}, {u'z', u'z'}, {u'É', u'é'},           {u'Σ', u'σ'},
               {u'Ж', u'ж'}, {u'1', u'1'}, {u'\xD800', u'\xD800'}, {u'İ', u'i'}};
  for (const auto& c : cases)
    EXPECT_EQ(toLower(c.in), c.out) << int(c.in);
}

}  // namespace
}  // namespace repository
