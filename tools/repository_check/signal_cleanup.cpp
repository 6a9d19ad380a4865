/*
 * Blocks the signals that end a program and hands them to one detached thread. That thread waits
 * for one of them with sigwait, removes the given folder and ends the process with _exit.
 * holdTerminatingSignals does the blocking step alone; removeOnTerminatingSignals blocks again and
 * starts the waiting thread.
 */
#include "tools/repository_check/signal_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace repository::check {

namespace {

sigset_t terminatingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    sigaddset(&signals, signal);
  return signals;
}

}  // namespace

void holdTerminatingSignals() {
  const sigset_t signals = terminatingSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool removeOnTerminatingSignals(const std::filesystem::path& folder) {
  const sigset_t signals = terminatingSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    std::thread([signals, folder] {
      int received = 0;
      // _exit runs no destructors or atexit handlers, so the folder has to be gone before it; the
      // status is 128 plus the signal, e.g. 130 for SIGINT.
      if (sigwait(&signals, &received) != 0) return;
      // A download may put a file in place meanwhile; a second pass takes it too.
      std::error_code ignored;
      for (int pass = 0; pass < 3 && std::filesystem::exists(folder, ignored); ++pass)
        std::filesystem::remove_all(folder, ignored);
      ::_exit(128 + received);
    }).detach();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    return false;
  }
  return true;
}

}  // namespace repository::check
