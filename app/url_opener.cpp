/*
 * Checks an address's scheme, lower-casing only ASCII capitals in the address.
 */
#include "app/url_opener.h"

namespace repository {

namespace {

bool startsWithIgnoringAsciiCase(TextView text, TextView prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool isWebUrl(TextView url) {
  for (const TextView scheme : {TextView(u"http://"), TextView(u"https://")})
    if (startsWithIgnoringAsciiCase(url, scheme) && url.size() > scheme.size()) return true;
  return false;
}

}  // namespace repository
