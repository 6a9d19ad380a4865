// The repository-check program itself, run as a maintainer runs it: its exit status, its usage
// text, the reports it writes, and the temporary folder it leaves nothing of, whichever way it
// ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "repository/platform/aes.h"
#include "repository/platform/json_reader.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_pki.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using tests::Reply;
using tests::ScriptedServer;

// A run of the program with its own temporary folder (TMPDIR), its output kept in files.
class ProgramRun {
 public:
  // Everything the child needs is built before the fork: the argument and environment pointers,
  // the temporary folder, and the output file names relative to the current directory. The parent
  // returns at once with the child's id. The child sends its stdout and stderr into stdout.txt and
  // stderr.txt and replaces itself with the program, ending with 127 if execve fails.
  explicit ProgramRun(std::vector<std::string> arguments) {
    // temporary_ is the folder "tmp" under the working directory at construction. create_directory
    // leaves an existing folder as it is, so several runs in one directory share it.
    std::filesystem::create_directory(temporary_);
    // Everything the child needs is made before the fork: the test's threads may hold locks.
    std::vector<char*> argv{const_cast<char*>(REPOSITORY_CHECK)};
    // arguments is held by value for the constructor's whole run, so these data() pointers stay
    // valid until execve copies them in the child.
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The child's TMPDIR is placed first, and any inherited TMPDIR is dropped below, so the
    // program sees exactly one TMPDIR: its own folder.
    std::vector<std::string> variables = {"TMPDIR=" + temporary_.string()};
    for (char** variable = environ; *variable; ++variable)
      if (std::string_view(*variable).substr(0, 7) != "TMPDIR=") variables.push_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables)
      envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    // Only the child continues past this line.
    if (pid_ != 0) return;
    // O_CLOEXEC closes these original descriptors at execve. The dup2 copies on 1 and 2 do not
    // carry that flag, so the program keeps its redirected stdout and stderr.
    const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }

  // The exit status, or 128 + the signal that ended it.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // A program killed by SIGTERM (15) reports 128 + 15 = 143, the same number a shell would show.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void signal(int number) const { ::kill(pid_, number); }

  // This reads the file after the run, so it is complete only once wait() has returned.
  std::string out() const { return tests::readBytes("stdout.txt"); }
  std::string err() const { return tests::readBytes("stderr.txt"); }
  // What the program left in its temporary folder.
  std::vector<std::string> leftovers() const {
    // directory_iterator has no set order, so callers only test emptiness, size or a sorted copy.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temporary_))
      names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path temporary_ = std::filesystem::current_path() / "tmp";
  pid_t pid_ = -1;
};

// The program is always waited for before its temporary folder is inspected. A non-empty folder
// fails the test but still returns the status, so the caller's own expectations run too.
int run(std::vector<std::string> arguments, std::string* out = nullptr) {
  ProgramRun program(std::move(arguments));
  const int status = program.wait();
  EXPECT_TRUE(program.leftovers().empty()) << testing::PrintToString(program.leftovers());
  if (out) *out = program.out();
  return status;
}

// The main document of repository "R", naming the server's /mods.json.
void serveMainDocument(ScriptedServer& server) {
  // The age of 60 is the value every clean case here uses. The mods url points back at the same
  // server.
  server.setReply("/", Reply::ok(R"({"repository": {"name": "R", "guid": "g"}, "mods": {"url": ")" +
                                 toUtf8(server.url("/mods.json")) + R"(", "age": 60}})"));
}

// The mods document of repository "R", one sound mod with `thumbnail`.
void serveOneMod(ScriptedServer& server, const Text& thumbnail) {
  // The one mod carries every member the clean runs need, so only its thumbnail can produce a
  // problem.
  server.setReply("/mods.json", Reply::ok(R"({"repo_info": {"name": "R", "guid": "g"}, "mods": [
      {"mod_id": 1, "name": "M", "author_name": "A", "version": "1", "url": "http://e.org/",
       "thumbnail": ")" + toUtf8(thumbnail) +
                                          R"("}]})"));
}

TEST(RepositoryCheckProgram, AnswersUsageErrorsWithTwoAndTheUsage) {
  // Each argument list is one the program must refuse before doing any work. Examples are no URL,
  // two URLs, a zero or non-numeric count, a timeout above 1000000, an option without its value,
  // --kind without --document, and --document mixed with a URL.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--bogus", "http://127.0.0.1:1/"},
      {"http://127.0.0.1:1/", "http://127.0.0.1:2/"},
      {"--jobs", "0", "http://127.0.0.1:1/"},
      {"--jobs", "many", "http://127.0.0.1:1/"},
      {"--timeout", "0", "http://127.0.0.1:1/"},
      {"--timeout", "soon", "http://127.0.0.1:1/"},
      {"--timeout", "1000001", "http://127.0.0.1:1/"},
      {"http://127.0.0.1:1/", "--timeout"},
      {"--key", "abc", "http://127.0.0.1:1/"},
      {"--kind", "mods", "http://127.0.0.1:1/"},
      {"--document"},
      {"--document", "a.json", "--kind", "theme"},
      {"--document", "a.json", "http://127.0.0.1:1/"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    // A fresh working directory per case keeps each case's stdout.txt and stderr.txt apart.
    tests::TemporaryWorkingDirectory directory;
    // ProgramRun is used directly, so leftovers are not checked for usage errors.
    ProgramRun program(arguments);
    EXPECT_EQ(program.wait(), 2);
    EXPECT_EQ(program.out(), "");
    EXPECT_NE(program.err().find("usage: repository-check"), std::string::npos) << program.err();
  }
}

TEST(RepositoryCheckProgram, ExitsWithOneForErrorsAndWithStrictForWarnings) {
  tests::TemporaryWorkingDirectory directory;
  // The server starts with no replies, so its URLs are known before the documents that name them
  // are built.
  ScriptedServer server(std::map<std::string, Reply>{});
  const std::string mods = toUtf8(server.url("/mods.json"));
  const auto main = [&](int age) {
    return R"({"repository": {"name": "R", "guid": "g"}, "mods": {"url": ")" + mods +
           R"(", "age": )" + std::to_string(age) + "}}";
  };
  server.setReply("/clean/", Reply::ok(main(60)));
  // An age of 0 is the one difference from /clean/, and it yields exactly one warning.
  server.setReply("/warned/", Reply::ok(main(0)));  // fetched at every start
  // The mods document has no "mods" member, which the clean case reports as 0 mods and no problem.
  server.setReply("/mods.json", Reply::ok(R"({"repo_info": {"name": "R", "guid": "g"}})"));
  // A path the server has no reply for, and a URL with a control byte, each count as one error
  // with status 1. A warning alone gives 0, or 1 under --strict wherever that option stands among
  // the arguments.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string summary;
  } cases[] = {
      {{toUtf8(server.url("/clean/"))}, 0, "0 errors, 0 warnings in 0 mods"},
      {{"--strict", toUtf8(server.url("/clean/"))}, 0, "0 errors, 0 warnings"},
      {{toUtf8(server.url("/warned/"))}, 0, "0 errors, 1 warning"},
      {{toUtf8(server.url("/warned/")), "--strict"}, 1, "0 errors, 1 warning"},
      {{toUtf8(server.url("/gone/"))}, 1, "1 error, 0 warnings"},
      {{"http://127.0.0.1:1/\x01"}, 1, "1 error, 0 warnings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    std::string out;
    EXPECT_EQ(run(c.arguments, &out), c.status) << out;
    EXPECT_NE(out.find(c.summary), std::string::npos) << out;
  }
}

// A check that could not look at every thumbnail in its time is not a clean one, though it found
// no error.
TEST(RepositoryCheckProgram, ExitsWithOneWhenThumbnailsAreLeftUnchecked) {
  tests::TemporaryWorkingDirectory directory;
  // This server accepts the request and never answers, so the download cannot finish within the
  // one-second timeout.
  ScriptedServer silent(Reply().holdOpen());
  ScriptedServer server(std::map<std::string, Reply>{});
  serveMainDocument(server);
  serveOneMod(server, silent.url("/t.png"));
  std::string out;
  // The status is 1 although the summary reports no error or warning: an unchecked thumbnail alone
  // makes the run unclean.
  EXPECT_EQ(run({"--thumbnails", "--timeout", "1", toUtf8(server.url("/"))}, &out), 1);
  EXPECT_NE(out.find("0 errors, 0 warnings in 1 mod, 0 thumbnails checked, 1 not checked in time"),
            std::string::npos)
      << out;
}

TEST(RepositoryCheckProgram, DecryptsWithTheKeyItIsGiven) {
  tests::TemporaryWorkingDirectory directory;
  // The same key text both encrypts the test document through parseAesKey and is passed as --key,
  // so the program must decrypt exactly what was encrypted here.
  const std::string key(64, 'a');
  ScriptedServer server(std::map<std::string, Reply>{});
  server.setReply("/",
                  Reply::ok(R"({"repository": {"name": "R", "guid": "g"}, "mods": {"url": ")" +
                            toUtf8(server.url("/mods.aes")) + R"(", "age": 60, "enc": "aes"}})"));
  server.setReply("/mods.aes", Reply::ok(*encryptEcbCts(
                                   *parseAesKey(key),
                                   R"({"repo_info": {"name": "R", "guid": "g"}, "mods": []})")));
  std::string out;
  // run overwrites out each time, so each find looks only at that run's output.
  EXPECT_EQ(run({toUtf8(server.url("/"))}, &out), 1);
  EXPECT_NE(out.find("does not decrypt to JSON with the key"), std::string::npos) << out;
  EXPECT_EQ(run({"--key", key, toUtf8(server.url("/"))}, &out), 0);
  EXPECT_NE(out.find("0 errors, 0 warnings"), std::string::npos) << out;
}

// The program trusts what the system trusts, found as every OpenSSL program finds it: a server
// under the tests' own authority fails until SSL_CERT_FILE names a bundle that holds it.
TEST(RepositoryCheckProgram, TrustsTheSystemStoreAndWhatSslCertFileNames) {
  tests::TemporaryWorkingDirectory directory;
  const auto& pki = tests::testPki();
  // The server presents the test authority's certificate, which the system store does not hold.
  ScriptedServer server(std::map<std::string, Reply>{}, pki.goodServer());
  serveMainDocument(server);
  server.setReply("/mods.json",
                  Reply::ok(R"({"repo_info": {"name": "R", "guid": "g"}, "mods": []})"));
  std::string out;
  EXPECT_EQ(run({toUtf8(server.url("/"))}, &out), 1);
  EXPECT_NE(out.find("nothing the system trusts issued the certificate of 127.0.0.1"),
            std::string::npos)
      << out;
  // The bundle holds only the test root certificate.
  tests::writeBytes("bundle.pem", pki.root().certificate());
  ::setenv("SSL_CERT_FILE", (std::filesystem::current_path() / "bundle.pem").c_str(), 1);
  // ProgramRun copies environ when it is constructed, so the variable set just before this call
  // reaches the child.
  const int status = run({toUtf8(server.url("/"))}, &out);
  ::unsetenv("SSL_CERT_FILE");
  // The status is checked after unsetenv, so a failed expectation cannot leave SSL_CERT_FILE set
  // for later tests.
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("0 errors, 0 warnings"), std::string::npos) << out;
}

TEST(RepositoryCheckProgram, WritesTheJsonReportAndThePage) {
  tests::TemporaryWorkingDirectory directory;
  ScriptedServer server(std::map<std::string, Reply>{});
  serveMainDocument(server);
  serveOneMod(server, server.url("/gone.png"));
  std::string out;
  // The whole of stdout is parsed as one JSON document below, so --json must write nothing else
  // there. The status is 1 because of the thumbnail error.
  EXPECT_EQ(run({"--json", "--html", "page.html", toUtf8(server.url("/"))}, &out), 1);
  JsonReader reader;
  const auto report = reader.readJsonBuffer(out.data(), static_cast<std::int64_t>(out.size()));
  ASSERT_TRUE(report) << out;
  const auto problems = report->root().member(u"problems")->elements();
  ASSERT_EQ(problems.size(), 1u) << out;
  EXPECT_EQ(problems[0].member(u"code")->string(), u"download-failed");
  EXPECT_EQ(problems[0].member(u"location")->string(), u"mods[0].thumbnail");
  const std::string page = tests::readBytes("page.html");
  // rfind from position 0 matches only at the start, so this checks that the page begins with the
  // doctype.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<tr id=\"mod-0\"><td>mods[0]</td>"), std::string::npos);
  // Nothing else is written where it runs.
  std::vector<std::string> here;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    here.push_back(entry.path().filename().string());
  // Sorted because the directory order is unspecified.
  std::sort(here.begin(), here.end());
  // Here "tmp" is the run's emptied TMPDIR, and stdout.txt and stderr.txt are ProgramRun's own
  // files. Only page.html comes from the program.
  EXPECT_EQ(here, (std::vector<std::string>{"page.html", "stderr.txt", "stdout.txt", "tmp"}));
}

TEST(RepositoryCheckProgram, ChecksADocumentFile) {
  tests::TemporaryWorkingDirectory directory;
  // The relative mods url "x" is what the expected problem names.
  tests::writeBytes("main.json",
                    R"({"repository": {"name": "R"}, "mods": {"url": "x", "age": 1}})");
  std::string out;
  EXPECT_EQ(run({"--document", "main.json"}, &out), 1);
  EXPECT_NE(out.find("main document  main.json"), std::string::npos) << out;
  EXPECT_NE(out.find("mods.url: The client does not fetch \"x\""), std::string::npos) << out;
}

TEST(RepositoryCheckProgram, LeavesNothingBehindWhenASignalEndsIt) {
  tests::TemporaryWorkingDirectory directory;
  // Holding the request open keeps the program running until the signal arrives.
  ScriptedServer server(Reply().holdOpen());
  ProgramRun program({toUtf8(server.url("/"))});
  // Once the request is in, the program has its folder and watches for the signal.
  for (int i = 0; i < 500 && server.requests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait lasts at most 500 × 10 ms = 5 s for the program's first request.
  ASSERT_FALSE(server.requests().empty());
  // While the program runs, its temporary folder holds exactly one entry.
  EXPECT_EQ(program.leftovers().size(), 1u);
  program.signal(SIGTERM);
  // 128 + SIGTERM means the signal itself ended the process, not an exit call after cleanup.
  EXPECT_EQ(program.wait(), 128 + SIGTERM);
  EXPECT_TRUE(program.leftovers().empty()) << testing::PrintToString(program.leftovers());
}

}  // namespace
}  // namespace repository
