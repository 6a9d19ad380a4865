/*
 * Checks urlDigest: the MD5 of a URL's UTF-16 code units, each written low byte first, shown as 32
 * lower-case hex digits.
 */
#include "repository/platform/digest.h"

#include <gtest/gtest.h>

namespace repository {
namespace {

TEST(Digest, IsMd5OfTheUtf16LittleEndianCodeUnitsInLowerCaseHex) {
  const struct {
    Text url;
    const char16_t* digest;
  } cases[] = {
      {u"", u"d41d8cd98f00b204e9800998ecf8427e"},
      {u"abc", u"ce1473cf80c6b3fda8e3dfc006adc315"},
      {u"http://example.com/", u"9029e74830718467b76850bf0d6eac4b"},
      // The high byte of a unit goes second; a surrogate pair is two units.
      {u"é", u"ed71e8ffd3d8c47c1a2e22c53cd384aa"},
      {u"€\U0001F600", u"3470af6bc4bf9e5c87588e4a94756135"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.url));
    EXPECT_EQ(urlDigest(c.url), c.digest);
  }
}

// URLs are digested as given, with no normalising, so a trailing solidus or a capital letter gives
// another digest.
TEST(Digest, TellsUrlsApartThatDifferOnlyInATrailingSolidusOrInCase) {
  EXPECT_NE(urlDigest(u"http://example.com/"), urlDigest(u"http://example.com"));
  EXPECT_NE(urlDigest(u"http://example.com/"), urlDigest(u"http://Example.com/"));
}

}  // namespace
}  // namespace repository
