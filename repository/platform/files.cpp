#include "repository/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

bool replaceFile(TextView path, std::string_view bytes) {
  std::string temporary = nativePath(path) + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  bool written = true;
  for (std::size_t done = 0; written && done < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0)
      written = false;
    else
      done += static_cast<std::size_t>(put);
  }
  // mkstemp creates the file for its owner only; a replaced file gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  written = written && ::fchmod(fd, 0666 & ~mask) == 0;
  written = ::close(fd) == 0 && written;
  if (written && ::rename(temporary.c_str(), nativePath(path).c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace repository
