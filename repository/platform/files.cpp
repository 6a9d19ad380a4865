#include "repository/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <new>
#include <random>
#include <stdexcept>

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

std::optional<std::string> readFile(TextView path, std::int64_t maxBytes) {
  const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes) {
    try {
      std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
      std::size_t filled = 0;
      bool failed = false;
      while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          failed = got < 0;
          break;  // on 0 the file has shrunk meanwhile: what it holds now is all there is
        }
        filled += static_cast<std::size_t>(got);
      }
      // One byte more than the file held when it was measured means that it is growing; taking
      // it would mean a second buffer and a second copy, and a file that is being written to is
      // no finished document anyway.
      if (!failed && filled == bytes.size()) {
        char beyond;
        ssize_t got;
        while ((got = ::read(fd, &beyond, 1)) < 0 && errno == EINTR) {
        }
        failed = got != 0;
      }
      if (!failed) {
        bytes.resize(filled);  // shrinking keeps the buffer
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

FileReplacement::FileReplacement(TextView target) : target_(nativePath(target)) {}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool FileReplacement::write(std::string_view bytes) {
  if (failed_ || (fd_ < 0 && !create())) return false;
  failed_ = !writeAll(fd_, bytes);
  return !failed_;
}

bool FileReplacement::commit() {
  if (failed_ || (fd_ < 0 && !create())) return false;
  const int fd = fd_;
  fd_ = -1;
  // A failed close can mean data that never reached the disk.
  if (::close(fd) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  temporary_.clear();
  return true;
}

// O_EXCL with 0666 rather than mkstemp: the file gets the permissions that the umask gives every
// other file, without touching the process-wide umask. The name is short and does not grow with
// the target's, so a temporary name fits wherever its target's name does.
bool FileReplacement::create() {
  const auto slash = target_.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  std::random_device seed;
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed() ^
                         static_cast<std::uint64_t>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    const auto end = std::to_chars(suffix, suffix + sizeof suffix, random() >> 12, 36).ptr;
    std::string name = directory + ".part-" + std::string(suffix, end);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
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
