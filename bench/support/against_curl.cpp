/*
 * Supplies the body for the download comparison and runs the curl command-line client as a child
 * process to completion. runCurl waits through interrupted waits and reports success only on a
 * normal exit with status 0.
 */
#include "bench/support/against_curl.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace repository::bench {

std::string downloadBody() {
  std::string body(kDownloadBodyBytes, '\0');
  // Each 4 KiB boundary holds its page index i >> 12, which wraps every 256 pages, so offset 8192
  // gets 2.
  for (std::size_t i = 0; i < body.size(); i += 4096)
    body[i] = static_cast<char>(i >> 12);
  return body;
}

bool runCurl(const std::string& url, const std::string& file,
             const std::vector<std::string>& options) {
  std::vector<std::string> words{"curl", "-s"};
  words.insert(words.end(), options.begin(), options.end());
  words.insert(words.end(), {"-o", file, url});
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawnp(&child, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace repository::bench
