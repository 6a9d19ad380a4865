#include "repository/catalogue/log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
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
    for (std::size_t done = 0; done < line.size();) {
      const ssize_t put = ::write(fd, line.data() + done, line.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
  }
  ::close(fd);
}

}  // namespace repository
