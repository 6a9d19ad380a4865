#include "repository/catalogue/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "repository/platform/files.h"

namespace repository {

void Log::writeLog(TextView message) const {
  if (logFile_.empty()) return;
  std::string path, line;
  try {
    path = nativePath(logFile_);
    // Valid UTF-8 whatever the message holds: a reader of the log may take nothing else.
    line = toValidUtf8(message);
    line += "\r\n";
  } catch (const std::bad_alloc&) {
    return;  // a message too large to be put into words costs that message
  }
  // Not blocking, and a regular file only: a FIFO in the log's place would hold every line that
  // does not fit its buffer until someone reads it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return;
  }
  // The exclusive open: a lock taken without waiting. Whoever holds the file locked meanwhile
  // costs this message and nothing else.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // A line goes in whole or not at all: when the disk fills up halfway through it, the file is
    // cut back to where the line began, which is its end while the lock is held.
    const off_t start = ::lseek(fd, 0, SEEK_END);
    if (!writeAll(fd, line) && start >= 0) {
      while (::ftruncate(fd, start) != 0 && errno == EINTR) {
      }
    }
  }
  ::close(fd);
}

}  // namespace repository
