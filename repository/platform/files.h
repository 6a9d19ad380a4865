#pragma once
// The file system as the catalogue sees it: paths are texts relative to the working directory
// (stored on disk as UTF-8), sizes tell a missing file and a directory apart, and every file the
// program writes whole is replaced atomically, so no reader ever sees half of one.

#include <cstdint>
#include <limits>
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

// Opens `path` for reading when it is a regular file (also behind a link), filling `size`;
// anything else (a FIFO, a device, a directory) fails at once, without waiting for a writer.
// The descriptor, or -1.
int openRegularFile(TextView path, std::int64_t& size);

// Reads the `size` bytes that the open file at `fd` held when it was measured into `into`. A file
// that shrinks meanwhile gives what it holds now, its byte count; one that grows meanwhile is no
// finished file and fails (nothing), as does a read error.
std::optional<std::size_t> readMeasured(int fd, char* into, std::size_t size);

// The limit of a reader that takes a file of any size, as long as its content can be held.
inline constexpr std::int64_t kAnyFileSize = std::numeric_limits<std::int64_t>::max();

// The whole content of a regular file of at most `maxBytes` bytes, read into one buffer of the
// file's size. Nothing when the file is no regular file, cannot be opened or read, is larger than
// `maxBytes`, grows while it is read (see readMeasured), or its content cannot be held in memory:
// a file that cannot be read whole is that file's failure and nobody else's.
std::optional<std::string> readFile(TextView path, std::int64_t maxBytes);

// The lines of a UTF-8 text file of at most `maxBytes` bytes: a line ends at CR LF, a lone LF or
// a lone CR, a last line without a line end counts, a line end at the very end adds no line,
// nothing is trimmed and no byte-order mark is removed. Nothing when the file cannot be read
// (as readFile) or its lines cannot be held in memory.
std::optional<std::vector<Text>> readLines(TextView path, std::int64_t maxBytes);

// Writes all of `bytes` to the descriptor, going on after interruptions; false when a write
// fails or writes nothing.
bool writeAll(int fd, std::string_view bytes);

// A file written whole beside its target and then put in the target's place in one rename, so
// that readers see the old file or the new one and never half of one. The new content goes to an
// unnamed file where the file system has them (it vanishes with the process however that ends)
// and otherwise to a file under a short temporary name (".part-" and up to 11 characters) that a
// later removeStaleTemporaries finds if a crash leaves it behind. The file is created at the
// first write with the permissions every other file gets, held locked until it has taken the
// target's place (so no other start's sweep can remove it meanwhile), and removed again on every
// path that does not commit it.
//
// Durable: commit writes the new data to the disk (fdatasync) before the rename, and the
// directory after it. A power loss at any moment therefore leaves the old file or the new one,
// whole: never an empty or torn file, and never a name without its data. What it cannot promise
// is which of the two, for a commit that had not returned when the power went.
class FileReplacement {
 public:
  explicit FileReplacement(TextView target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Appends to the new content; false once anything failed.
  bool write(std::string_view bytes);
  // Writes the new content to the disk; commit does it when it has not been done. Worth calling
  // ahead, where the wait costs less than at the commit (on the thread that downloaded it, say).
  bool flush();

  // Puts the new content in the target's place, durably; false (target unchanged) when it
  // could not. With Directory::Later, the rename reaches the disk only with the next
  // syncDirectory of the target's directory, which a caller committing many files in one
  // directory makes once for all of them; until then a power loss may leave the old file.
  enum class Directory { Sync, Later };
  bool commit(Directory directory = Directory::Sync);

 private:
  bool create();
  bool name();

  std::string target_;
  std::string temporary_;  // empty while the file has no name
  int fd_ = -1;
  bool failed_ = false;
  bool flushed_ = false;
  // What was written, and how much of it was handed to the disk ahead of the flush.
  static constexpr std::uint64_t kHandOverBytes = 8u << 20;
  std::uint64_t written_ = 0;
  std::uint64_t handedOver_ = 0;
};

// Makes the entries of `directory` (renames into it, say) reach the disk.
void syncDirectory(TextView directory);

// Whether `name` is a name that FileReplacement gives its temporary files.
bool isTemporaryName(std::string_view name);

// Removes from `directory` (that level only) what FileReplacements left behind when their process
// ended before they could: regular files under a temporary name that no writer holds locked.
// Nothing else is ever touched, and links are not followed.
void removeStaleTemporaries(TextView directory);

// Replaces the file's whole content with `bytes` through a FileReplacement; false (and no trace)
// on failure.
bool replaceFile(TextView path, std::string_view bytes);

// The file-system form of a path.
inline std::string nativePath(TextView path) {
  return toUtf8(path);
}

}  // namespace repository
