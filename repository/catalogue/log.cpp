#include "repository/catalogue/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "repository/platform/files.h"

namespace repository {

void Log::writeLog(TextView message) const {
  if (logFile_.empty()) return;
  const int fd =
      ::open(nativePath(logFile_).c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // The exclusive open: a lock taken without waiting. Whoever holds the file locked meanwhile
  // costs this message and nothing else.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    std::string line = toUtf8(message);
    line += "\r\n";
    writeAll(fd, line);
  }
  ::close(fd);
}

}  // namespace repository
