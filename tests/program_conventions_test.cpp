// The maintainers' programs answer the command line as a Debian user expects: --help prints the
// usage on standard output and exits with 0, --version prints the name and version and exits with
// 0, and a usage error exits with 2 and the usage on standard error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/working_directory.h"

namespace repository {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `arguments`, its standard output going to `output` and its standard error
// to a file; both files are read back when it has ended.
Outcome run(const std::string& program, std::vector<std::string> arguments,
            const std::string& output = "stdout.txt") {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  Outcome outcome;
  if (posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&files);
  if (output == "stdout.txt") outcome.out = tests::readBytes("stdout.txt");
  outcome.err = tests::readBytes("stderr.txt");
  return outcome;
}

enum class Answer {
  Help,        // the usage on standard output, nothing on standard error, status 0
  Version,     // "<name> <version>" on standard output, nothing on standard error, status 0
  UsageError,  // nothing on standard output, the usage on standard error, status 2
  FullOutput,  // standard output cannot take the answer: status 1
};

TEST(ProgramConventions, HelpVersionAndUsageErrors) {
  const std::string check = REPOSITORY_CHECK, crypt = MODS_CRYPT, generate = GENERATE_MODS;
  const struct {
    std::string program;
    std::string name;
    std::vector<std::string> arguments;
    Answer answer;
  } cases[] = {
      {check, "repository-check", {"--help"}, Answer::Help},
      {check, "repository-check", {"--version"}, Answer::Version},
      // The first of them counts, wherever an option may stand.
      {check, "repository-check", {"--json", "--help", "--bogus"}, Answer::Help},
      {check, "repository-check", {"http://127.0.0.1:1/", "--version", "--help"}, Answer::Version},
      {check, "repository-check", {}, Answer::UsageError},
      {check, "repository-check", {"--bogus", "--help"}, Answer::UsageError},
      {check, "repository-check", {"--help"}, Answer::FullOutput},
      {check, "repository-check", {"--version"}, Answer::FullOutput},
      {crypt, "mods-crypt", {"--help"}, Answer::Help},
      {crypt, "mods-crypt", {"--version"}, Answer::Version},
      {crypt, "mods-crypt", {"encrypt", "a.json", "--help"}, Answer::Help},
      {crypt, "mods-crypt", {"scramble", "a.json", "b.bin"}, Answer::UsageError},
      {crypt, "mods-crypt", {}, Answer::UsageError},
      // The value of --key is no option.
      {crypt, "mods-crypt", {"--key", "--help"}, Answer::UsageError},
      {crypt, "mods-crypt", {"--help"}, Answer::FullOutput},
      {generate, "generate-mods", {"--help"}, Answer::Help},
      {generate, "generate-mods", {"--version"}, Answer::Version},
      {generate, "generate-mods", {"--count", "3", "--version"}, Answer::Version},
      {generate, "generate-mods", {"--bogus"}, Answer::UsageError},
      {generate, "generate-mods", {"--count"}, Answer::UsageError},
      {generate, "generate-mods", {"--help"}, Answer::FullOutput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + testing::PrintToString(c.arguments));
    tests::TemporaryWorkingDirectory directory;
    const std::string usage = "usage: " + c.name + " ";
    if (c.answer == Answer::FullOutput) {
      EXPECT_EQ(run(c.program, c.arguments, "/dev/full").status, 1);
      continue;
    }
    const Outcome outcome = run(c.program, c.arguments);
    switch (c.answer) {
      case Answer::Help:
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out.rfind(usage, 0), 0u) << outcome.out;
        EXPECT_NE(outcome.out.find("--version"), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.err, "");
        break;
      case Answer::Version:
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, c.name + " " + PROJECT_VERSION + "\n");
        EXPECT_EQ(outcome.err, "");
        break;
      case Answer::UsageError:
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find(usage), std::string::npos) << outcome.err;
        break;
      case Answer::FullOutput:
        break;
    }
  }
}

}  // namespace
}  // namespace repository
