/*
 * Tests of Repository::init and of the sweep of temporary files, each run inside a fresh
 * TemporaryWorkingDirectory so that relative paths such as repositories/ land in a private folder.
 * The tests cover the default repositories.list, logging of a failed network start after the
 * folders are ready, and which files the sweep removes or keeps. Two tests fork a second process:
 * one runs removeStaleTemporaries while the parent commits with replaceFile, and one is killed
 * with SIGKILL partway through a download before a fresh start runs init.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "repository/platform/files.h"
#include "repository/repository.h"
#include "repository/working_directory.h"
#include "tests/fakes/failing_network.h"
#include "tests/support/scripted_server.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using namespace std::chrono_literals;
using tests::FailingNetwork;
using tests::readBytes;
using tests::writeBytes;

// The list as init writes it when there is none: the default URL in UTF-8, ended by CR LF.
std::string defaultList() {
  return toUtf8(defaultRepositoryUrl()) + "\r\n";
}

TEST(Init, PreparesAnEmptyWorkingDirectory) {
  tests::TemporaryWorkingDirectory directory;
  Repository module;
  module.log().setLogFile(u"output.log");
  EXPECT_TRUE(module.init());
  EXPECT_TRUE(std::filesystem::is_directory("repositories/thumbnails"));
  EXPECT_EQ(readBytes("repositories/repositories.list"), defaultList());
  EXPECT_FALSE(std::filesystem::exists("output.log"));  // init logs nothing when all goes well
  // Only the first 17 characters are compared, so any port number after the loopback address
  // passes.
  EXPECT_EQ(defaultRepositoryUrl().substr(0, 17), u"http://127.0.0.1:");
  EXPECT_EQ(defaultRepositoryUrl().back(), u'/');
}

// A file holding only CR LF is not empty, so init keeps it as it is. Only a missing file or one of
// zero bytes gets the default list.
TEST(Init, WritesTheDefaultListOnlyWhenThereIsNoneOrAnEmptyOne) {
  const struct {
    const char* name;
    const char* before;  // nullptr: no file
    std::string after;
  } cases[] = {
      {"missing", nullptr, defaultList()},
      {"zero bytes", "", defaultList()},
      {"only CR LF", "\r\n", "\r\n"},
      {"edited", "http://a/\r\nhttp://b/", "http://a/\r\nhttp://b/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::TemporaryWorkingDirectory directory;
    std::filesystem::create_directory("repositories");
    if (c.before) writeBytes("repositories/repositories.list", c.before);
    Repository module;
    EXPECT_TRUE(module.init());
    // A second init on the same folder must leave the list that the first call wrote, or found,
    // byte for byte.
    EXPECT_TRUE(module.init());
    EXPECT_EQ(readBytes("repositories/repositories.list"), c.after);
  }
}

// A directory already at the list's path is neither replaced nor filled, and init still succeeds.
TEST(Init, LeavesADirectoryNamedLikeTheListAlone) {
  tests::TemporaryWorkingDirectory directory;
  std::filesystem::create_directories("repositories/repositories.list");
  Repository module;
  EXPECT_TRUE(module.init());
  EXPECT_TRUE(std::filesystem::is_directory("repositories/repositories.list"));
  EXPECT_TRUE(std::filesystem::is_empty("repositories/repositories.list"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("repositories"),
                          std::filesystem::directory_iterator()),
            2);  // the list folder and thumbnails: no temporary left behind
}

// init returns false and logs one CR LF line, yet the list and the thumbnails folder already
// exist, so the folders are prepared before the network starts.
TEST(Init, ReportsAFailingNetworkStartAfterPreparingTheDirectory) {
  tests::TemporaryWorkingDirectory directory;
  FailingNetwork network;
  Repository module(Environment{.network = &network});
  module.log().setLogFile(u"output.log");
  EXPECT_FALSE(module.init());
  EXPECT_EQ(readBytes("output.log"), "repository::init() - ERROR initializing network\r\n");
  EXPECT_EQ(readBytes("repositories/repositories.list"), defaultList());
  EXPECT_TRUE(std::filesystem::is_directory("repositories/thumbnails"));
}

// The files under `root`, at any depth, that have a temporary name.
std::vector<std::string> temporaries(const std::filesystem::path& root) {
  // Every entry is matched by its file name alone through isTemporaryName, directories and links
  // included, at any depth below root.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (isTemporaryName(entry.path().filename().string())) found.push_back(entry.path().string());
  return found;
}

TEST(Init, RemovesOnlyTheTemporaryFilesThatNoWriterHolds) {
  tests::TemporaryWorkingDirectory directory;
  std::filesystem::create_directories("repositories/thumbnails/ab");
  // These are .part- names with short lowercase suffixes at the top level and at several depths,
  // and the test expects all of them removed.
  const std::vector<std::string> leftovers = {
      ".part-k2",
      "repositories/.part-abc123",
      "repositories/thumbnails/.part-1",
      "repositories/thumbnails/ab/.part-z9y8x7w6v5u",
  };
  // Each of these differs from the removed names in one way: an empty suffix, capitals, an
  // extension, a longer suffix, a prefix, a missing dot, or a held lock.
  const std::vector<std::string> others = {
      "repositories/.part-held",  // a writer at work holds it
      "repositories/.part-",
      "repositories/.part-ABC",
      "repositories/.part-abc.json",
      "repositories/.part-abcdefghijkl",  // longer than any name FileReplacement gives
      "repositories/x.part-abc",
      "repositories/part-abc",
      "elsewhere",
  };
  for (const auto& path : leftovers)
    writeBytes(path, "left behind");
  for (const auto& path : others)
    writeBytes(path, "not ours to remove");
  // A directory and a symlink with temporary names are expected to survive: only files are
  // removed.
  std::filesystem::create_directory("repositories/.part-dir");
  std::filesystem::create_symlink("../elsewhere", "repositories/.part-link");
  // The exclusive flock stands for a writer at work. It is held for the whole of init and released
  // only afterwards, so the sweep must see the lock and skip the file.
  const int writer = ::open("repositories/.part-held", O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);

  Repository module;
  EXPECT_TRUE(module.init());
  ::close(writer);

  for (const auto& path : leftovers) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  for (const auto& path : others) {
    SCOPED_TRACE(path);
    EXPECT_EQ(readBytes(path), "not ours to remove");
  }
  EXPECT_TRUE(std::filesystem::is_directory("repositories/.part-dir"));
  EXPECT_TRUE(std::filesystem::is_symlink("repositories/.part-link"));
}

// Two programs in one working directory: while one start sweeps the leftovers of earlier runs
// again and again, another commits file after file. The sweep never takes a file being committed
// for a leftover: every commit succeeds, and the file holds what was committed last.
TEST(Init, AnotherStartsSweepNeverRemovesAFileBeingCommitted) {
  tests::TemporaryWorkingDirectory directory;
  std::filesystem::create_directories("repositories");
  // The child sweeps in an endless loop and is stopped only by SIGKILL. waitpid then reaps it, so
  // no zombie outlives the test.
  const pid_t sweeper = ::fork();
  if (sweeper == 0) {
    for (;;)
      removeStaleTemporaries(u"repositories");
  }
  ASSERT_GT(sweeper, 0);
  int failed = 0;
  std::string last;
  for (int i = 0; i < 2000; ++i) {
    last = "content " + std::to_string(i);
    failed += !replaceFile(u"repositories/target.json", last);
  }
  ::kill(sweeper, SIGKILL);
  ::waitpid(sweeper, nullptr, 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(readBytes("repositories/target.json"), last);
  // Exactly one entry, target.json, remains: neither the commits nor the sweep leave temporaries
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("repositories"),
                          std::filesystem::directory_iterator()),
            1);
}

// Whether the process holds a file open in `folder`.
bool holdsFileIn(pid_t pid, const std::filesystem::path& folder) {
  // Errors are ignored. A process that is gone yields no entries, and an unreadable link yields an
  // empty path whose parent never equals folder.
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
    if (std::filesystem::read_symlink(entry.path(), ignored).parent_path() == folder) return true;
  }
  return false;
}

TEST(Init, AStartAfterADownloadKilledMidwayFindsNoTemporaryFile) {
  const struct {
    const char* name;
    void (*download)(Repository&, const Text&);
    Text (*target)(TextView);
  } cases[] = {
      {"a document", [](Repository& m, const Text& url) { m.cache().updateRepository(url); },
       getRepositoryFile},
      {"a thumbnail", [](Repository& m, const Text& url) { m.thumbnails().displayThumbnail(url); },
       getThumbnailFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::TemporaryWorkingDirectory directory;
    ASSERT_TRUE(Repository().init());
    // A thousand bytes of a million, then nothing more until the client has gone.
    tests::ScriptedServer server(
        tests::Reply()
            .send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(1000, 'p'))
            .holdOpen());
    const Text url = server.url("/killed.png");
    const std::string document = nativePath(getRepositoryFile(url));
    const std::string thumbnail = nativePath(getThumbnailFile(url));
    std::filesystem::create_directories(std::filesystem::path(thumbnail).parent_path());
    // The "previous" contents show afterwards that the killed download never replaced either
    // target.
    writeBytes(document, "previous");
    writeBytes(thumbnail, "previous");

    // The child downloads and leaves through _exit, which skips the exit handlers and destructors
    // it shares with the test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Repository module;
      c.download(module, url);
      ::_exit(0);
    }
    // Its unnamed or temporary file beside the target.
    const auto folder = (directory.path() / nativePath(c.target(url))).parent_path();
    bool midway = false;
    // The loop polls up to 500 times at 10 ms, about five seconds, until the child holds a file
    // open next to its target.
    for (int i = 0; i < 500 && !midway; ++i) {
      midway = holdsFileIn(child, folder);
      if (!midway) std::this_thread::sleep_for(10ms);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(midway);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // A new start must sweep whatever the killed child left, while both targets keep their earlier
    // contents.
    Repository next;
    EXPECT_TRUE(next.init());
    EXPECT_EQ(temporaries("repositories"), std::vector<std::string>{});
    EXPECT_EQ(readBytes(document), "previous");
    EXPECT_EQ(readBytes(thumbnail), "previous");
  }
}

}  // namespace
}  // namespace repository
