/*
 * Builds cache file paths from a digest of a URL. Repository files go directly in the cache
 * directory. Thumbnails go in one of 256 subfolders named by the first two characters of the
 * digest, and keep the extension of the URL.
 */
#include "repository/working_directory.h"

#include "repository/platform/digest.h"

namespace repository {

Text getRepositoryFile(TextView url) {
  return Text(kCacheDirectory) + u"/" + urlDigest(url) + u".json";
}

Text getThumbnailFile(TextView url) {
  if (url.empty()) return Text();
  const Text digest = urlDigest(url);
  return Text(kThumbnailDirectory) + u"/" + digest.substr(0, 2) + u"/" + digest + u"." +
         thumbnailExtension(url);
}

std::vector<Text> thumbnailFolders() {
  constexpr char16_t digits[] = u"0123456789abcdef";
  std::vector<Text> folders;
  // High nibble, then low nibble: i = 171 gives "ab", so the names run from "00" to "ff".
  for (int i = 0; i < 256; ++i)
    folders.push_back(Text(kThumbnailDirectory) + u"/" + digits[i >> 4] + digits[i & 15]);
  return folders;
}

Text thumbnailExtension(TextView url) {
  std::size_t i = url.size();
  while (i > 0) {
    const char16_t c = url[i - 1];
    if (c == u'.' || c == u'/' || c == u'\\' || c == u' ') break;
    --i;
  }
  // i is one past the character that stopped the scan, 0 when the start was passed.
  if (i < 2 || url[i - 1] != u'.' || url[i - 2] == u'/' || url[i - 2] == u'\\') return Text();
  const TextView rest = url.substr(i);
  // The extension ends at the first double quote, if there is one.
  return Text(rest.substr(0, rest.find(u'"')));
}

}  // namespace repository
