/*
 * Runs this program again as a measured child and collects what it reports. runChild forks; the
 * child puts the pipe's write end on descriptor 3, sends standard error to /dev/null, adds the
 * marker variable that isChild tests, and executes /proc/self/exe. The parent reads the pipe to
 * its end, then waits with wait4 for the exit status and the child's resource usage, and parses
 * the text as whitespace-separated numbers. reportToParent is the child's half: it writes one
 * number per line to descriptor 3.
 */
#include "bench/support/child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace repository::bench {

namespace {
// The descriptor on which a child writes its figures.
constexpr int kFiguresFd = 3;
constexpr const char* kChildMarker = "REPOSITORY_BENCH_CHILD";
}  // namespace

ChildFigures runChild(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment) {
  ChildFigures result;
  int channel[2];
  if (::pipe(channel) != 0) return result;
  std::vector<std::string> words = {"/proc/self/exe"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> variables = environment;
  variables.push_back(std::string(kChildMarker) + "=1");
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    return result;
  }
  if (child == 0) {
    ::close(channel[0]);
    if (::dup2(channel[1], kFiguresFd) < 0) ::_exit(127);
    // What a child says on its own (a toolkit's notes) is not part of the figures.
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
    for (std::string& variable : variables)
      ::putenv(variable.data());
    std::vector<char*> argv;
    for (std::string& word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(channel[1]);
  // The parent closed its write end first, or this read would never see end of file. It reads
  // everything before waiting, because a child blocked on a full pipe would never exit.
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) return result;
  std::istringstream in(text);
  for (double value; in >> value;)
    result.figures.push_back(value);
  // ru_maxrss is in kilobytes on Linux, so 524,288 kB becomes 512 MiB.
  result.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB to MiB
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !result.figures.empty();
  return result;
}

void reportToParent(const std::vector<double>& figures) {
  std::string text;
  for (const double value : figures) {
    char line[64];
    // %.17g prints enough digits for each double to be read back by the parent as the same value.
    std::snprintf(line, sizeof line, "%.17g\n", value);
    text += line;
  }
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t put = ::write(kFiguresFd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

bool isChild() {
  const char* marker = std::getenv(kChildMarker);
  return marker != nullptr && *marker != '\0';
}

}  // namespace repository::bench
