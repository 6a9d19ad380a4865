#include "repository/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <new>
#include <random>
#include <stdexcept>
#include <utility>

namespace repository {

std::int64_t fileSize(TextView path) {
  struct stat info;
  if (::stat(nativePath(path).c_str(), &info) != 0) return kFileMissing;
  if (S_ISDIR(info.st_mode)) return kFileIsDirectory;
  return info.st_size;
}

std::optional<std::int64_t> lastWriteTime(TextView path) {
  struct stat info;
  if (::stat(nativePath(path).c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtime);
}

bool createDirectory(TextView path) {
  return ::mkdir(nativePath(path).c_str(), 0777) == 0;
}

int openRegularFile(TextView path, std::int64_t& size) {
  // Not blocking: opening a FIFO for reading would wait for a writer, for ever. A regular file
  // reads the same either way.
  const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  size = static_cast<std::int64_t>(info.st_size);
  return fd;
}

std::optional<std::size_t> readMeasured(int fd, char* into, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::read(fd, into + filled, size - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return filled;  // shrunk meanwhile: what it holds now is all there is
    filled += static_cast<std::size_t>(got);
  }
  // One byte more than the file held when it was measured means that it is growing; taking it
  // would mean a second buffer and a second copy, and a file that is being written to is no
  // finished document anyway.
  char beyond;
  ssize_t got;
  while ((got = ::read(fd, &beyond, 1)) < 0 && errno == EINTR) {
  }
  if (got != 0) return std::nullopt;
  return filled;
}

std::optional<std::string> readFile(TextView path, std::int64_t maxBytes) {
  std::int64_t size = 0;
  const int fd = openRegularFile(path, size);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  if (size <= maxBytes) {
    try {
      std::string bytes(static_cast<std::size_t>(size), '\0');
      if (const auto filled = readMeasured(fd, bytes.data(), bytes.size())) {
        bytes.resize(*filled);  // shrinking keeps the buffer
        content = std::move(bytes);
      }
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }
  ::close(fd);
  return content;
}

std::optional<std::vector<Text>> readLines(TextView path, std::int64_t maxBytes) {
  const auto bytes = readFile(path, maxBytes);
  if (!bytes) return std::nullopt;
  // Line by line, so that the file is never held a second time as one whole text. A line end
  // byte is never part of a UTF-8 sequence, so splitting the bytes splits the text.
  try {
    std::vector<Text> lines;
    const std::string_view all = *bytes;
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] != '\r' && all[i] != '\n') continue;
      lines.push_back(fromUtf8(all.substr(start, i - start)));
      if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
      start = i + 1;
    }
    if (start < all.size()) lines.push_back(fromUtf8(all.substr(start)));
    return lines;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

namespace {

constexpr std::string_view kTemporaryPrefix = ".part-";
// A random number of 52 bits in base 36 takes at most 11 characters.
constexpr std::size_t kMaxTemporarySuffix = 11;

// The temporary names of one writer: short, and not growing with the target's name, so a
// temporary name fits wherever its target's name does.
class TemporaryNames {
 public:
  TemporaryNames() {
    std::random_device seed;
    random_.seed((static_cast<std::uint64_t>(seed()) << 32) ^ seed() ^
                 static_cast<std::uint64_t>(::getpid()));
  }

  // A name in `directory` (empty, or ending in "/").
  std::string next(const std::string& directory) {
    char suffix[kMaxTemporarySuffix];
    const auto end = std::to_chars(suffix, suffix + sizeof suffix, random_() >> 12, 36).ptr;
    return directory + std::string(kTemporaryPrefix) + std::string(suffix, end);
  }

 private:
  std::mt19937_64 random_;
};

// The directory part of a path with its final "/", or nothing.
std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name under which the process reaches an open file, even one that has no name of its own.
std::string descriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

bool isTemporaryName(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  return !name.empty() && name.size() <= kMaxTemporarySuffix &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

void removeStaleTemporaries(TextView directory) {
  DIR* listing = ::opendir(nativePath(directory).c_str());
  if (listing == nullptr) return;
  const int folder = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (!isTemporaryName(entry->d_name)) continue;
    // Never through a link, never a folder, never a file that a living writer holds locked.
    const int fd = ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened, named;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
      ::unlinkat(folder, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(listing);
}

FileReplacement::FileReplacement(TextView target) : target_(nativePath(target)) {}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool FileReplacement::write(std::string_view bytes) {
  if (failed_ || (fd_ < 0 && !create())) return false;
  failed_ = !writeAll(fd_, bytes);
  if (failed_) return false;
  // A large file is handed to the disk as it is written, without waiting for it, so that the
  // flush before the commit waits for the last stretch only and not for the whole file.
  written_ += bytes.size();
  if (written_ - handedOver_ >= kHandOverBytes) {
    ::sync_file_range(fd_, static_cast<off_t>(handedOver_),
                      static_cast<off_t>(written_ - handedOver_), SYNC_FILE_RANGE_WRITE);
    handedOver_ = written_;
  }
  return true;
}

bool FileReplacement::flush() {
  if (failed_ || (fd_ < 0 && !create())) return false;
  if (!flushed_) failed_ = ::fdatasync(fd_) != 0;
  flushed_ = !failed_;
  return flushed_;
}

bool FileReplacement::commit(Directory directory) {
  // The data reach the disk before the new file takes the old one's place, so that a power loss
  // cannot leave a name that points at a file whose data never got there.
  if (!flush()) return false;
  if (temporary_.empty() && !name()) return false;
  // Renamed while it is still open and locked, so that the sweep of another start never takes
  // it for a leftover in between.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  temporary_.clear();
  ::close(std::exchange(fd_, -1));
  if (directory == Directory::Sync) {
    const std::string folder = directoryOf(target_);
    syncDirectory(fromUtf8(folder.empty() ? "." : folder));
  }
  return true;
}

void syncDirectory(TextView directory) {
  // The rename is an entry of the directory: it reaches the disk with the directory's data.
  const int fd = ::open(nativePath(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Unnamed (O_TMPFILE) where the file system allows it: a file without a name is gone with its
// process however that ends. Elsewhere a named one, which the next start removes if a crash
// leaves it behind; the lock tells it from the file of a writer still at work. O_EXCL with 0666
// rather than mkstemp: the file gets the permissions that the umask gives every other file,
// without touching the process-wide umask.
bool FileReplacement::create() {
  const std::string directory = directoryOf(target_);
  const int unnamed =
      ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    // Without /proc it could never be given a name.
    if (::access(descriptorPath(unnamed).c_str(), F_OK) == 0 &&
        ::flock(unnamed, LOCK_EX | LOCK_NB) == 0) {
      fd_ = unnamed;
      return true;
    }
    ::close(unnamed);
  }
  TemporaryNames names;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = names.next(directory);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Locked by the removal of another start that took it for a leftover: it goes.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        continue;
      }
      fd_ = fd;
      temporary_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) break;
  }
  failed_ = true;
  return false;
}

// Gives the unnamed file a temporary name beside the target, from which the rename puts it in
// place: a link cannot replace an existing target. The file stays open and locked meanwhile.
bool FileReplacement::name() {
  const std::string source = descriptorPath(fd_);
  const std::string directory = directoryOf(target_);
  TemporaryNames names;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = names.next(directory);
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) break;
  }
  failed_ = true;
  return false;
}

bool replaceFile(TextView path, std::string_view bytes) {
  FileReplacement file(path);
  return file.write(bytes) && file.commit();
}

}  // namespace repository
