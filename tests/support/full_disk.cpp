/*
 * Runs the work in a forked child with a file size limit and returns, in the parent, whether that
 * child exited normally with status 0.
 */
#include "tests/support/full_disk.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace repository::tests {

bool runWithFullDisk(std::int64_t maxFileBytes, const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const rlimit limit{static_cast<rlim_t>(maxFileBytes), static_cast<rlim_t>(maxFileBytes)};
    // A child that cannot ignore SIGXFSZ or set the limit exits with status 2, so the parent
    // returns false.
    if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    work();
    ::_exit(0);  // nothing of the test program's own ending runs twice
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace repository::tests
