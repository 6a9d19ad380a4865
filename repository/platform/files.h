#pragma once
// The file system as the catalogue sees it: paths are texts relative to the working directory
// (stored on disk as UTF-8), sizes tell a missing file and a directory apart, and every file the
// program writes whole is replaced atomically, so no reader ever sees half of one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/platform/text.h"

namespace repository {

inline constexpr std::int64_t kFileMissing = -1;
inline constexpr std::int64_t kFileIsDirectory = -2;

// Size in bytes, or kFileMissing, or kFileIsDirectory.
std::int64_t fileSize(TextView path);

// Last-write time in seconds since 1970-01-01 UTC; nothing for a missing file.
std::optional<std::int64_t> lastWriteTime(TextView path);

// Creates one directory level; false when it could not (it exists, or its parent is missing).
bool createDirectory(TextView path);

// The whole content of a regular file; nothing when it cannot be opened or read.
std::optional<std::string> readFile(TextView path);

// The lines of a UTF-8 text file: a line ends at CR LF, a lone LF or a lone CR, a last line
// without a line end counts, a line end at the very end adds no line, nothing is trimmed and no
// byte-order mark is removed. Nothing when the file cannot be read.
std::optional<std::vector<Text>> readLines(TextView path);

// Replaces the file's whole content with `bytes` through a temporary file in the same
// directory and a rename; false (and no trace) on failure.
bool replaceFile(TextView path, std::string_view bytes);

// The file-system form of a path.
inline std::string nativePath(TextView path) {
  return toUtf8(path);
}

}  // namespace repository
