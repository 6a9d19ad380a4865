#pragma once
// The working directory as the program lays it out, one entry per file or folder that the README's
// table of files names. Every path is relative to the working directory.

#include <cstdint>
#include <vector>

#include "repository/platform/text.h"

namespace repository {

// The cache of documents and thumbnails, created at start-up.
inline constexpr char16_t kCacheDirectory[] = u"repositories";
inline constexpr char16_t kThumbnailDirectory[] = u"repositories/thumbnails";

// `repositories/repositories.list`: the repository URLs, one per line. A larger list is not read
// (it counts as unreadable): some ten thousand URLs, each fetched at every start, are plenty,
// and each line costs memory of its own however short it is.
inline constexpr char16_t kRepositoryList[] = u"repositories/repositories.list";
inline constexpr std::int64_t kMaxRepositoryListBytes = 1 << 20;

// `repositories/<digest>.json`: the cached main, mods or locale document of `url`, where <digest>
// is the URL digest. Touches no file.
Text getRepositoryFile(TextView url);

// `repositories/thumbnails/<xx>/<digest>.<ext>`: the cached thumbnail of `url`, where <xx> are the
// digest's first two digits and <ext> the URL's extension part; empty for an empty URL. Touches
// nothing.
Text getThumbnailFile(TextView url);

// The 256 folders `repositories/thumbnails/<xx>` that getThumbnailFile may name, <xx> running
// from 00 to ff.
std::vector<Text> thumbnailFolders();

// The extension part of a URL: the text after its last ".", when that dot ends the scan backwards
// over the URL (which stops at ".", "/", "\" or a blank), is not its first character and does not
// follow "/" or "\"; up to the first double quote after it. Empty in every other case.
Text thumbnailExtension(TextView url);

// `columns.json`: the list columns, rewritten at every start.
inline constexpr char16_t kColumnFile[] = u"columns.json";

// `output.log`: one line per step, appended across runs.
inline constexpr char16_t kLogFile[] = u"output.log";

}  // namespace repository
