#include "repository/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <random>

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

std::optional<std::string> readFile(TextView path) {
  const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
      if (filled == bytes.size()) bytes.resize(bytes.size() + 65536);  // the file grew
      const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      if (got == 0) {
        bytes.resize(filled);
        content = std::move(bytes);
        break;
      }
      filled += static_cast<std::size_t>(got);
    }
  }
  ::close(fd);
  return content;
}

std::optional<std::vector<Text>> readLines(TextView path) {
  const auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  const Text text = fromUtf8(*bytes);
  std::vector<Text> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.emplace_back(text, start, i - start);
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text, start, text.size() - start);
  return lines;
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
