/*
 * Tests the repository cache: how a URL is mapped to a file under "repositories", how
 * updateRepository downloads into that file and logs the attempt, and how localAge measures a
 * file's age. The UpdateRepository fixture gives each test a temporary working directory and a
 * fake clock whose millisecondsStep of 42 shows up as "42 ms" in the success line. Every failure
 * case, from HTTP errors and short bodies to size and time limits and a full disk, seeds the cache
 * file with "previous" first and then checks that the copy survives. Counting the entries of
 * "repositories" afterwards shows that a failed download leaves no extra file behind.
 */
#include "repository/catalogue/cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "repository/repository.h"
#include "repository/working_directory.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/full_disk.h"
#include "tests/support/scripted_server.h"
#include "tests/support/short_waits.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using namespace std::chrono_literals;
using tests::readBytes;
using tests::Reply;
using tests::ScriptedServer;
using tests::writeBytes;

// The name is "repositories/" plus a fixed-width hex digest of the exact URL text plus ".json", so
// a trailing slash or a change of letter case gives a different file.
TEST(Cache, NamesTheFileOfAUrlByItsDigest) {
  EXPECT_EQ(getRepositoryFile(u""), u"repositories/d41d8cd98f00b204e9800998ecf8427e.json");
  EXPECT_EQ(getRepositoryFile(u"abc"), u"repositories/ce1473cf80c6b3fda8e3dfc006adc315.json");
  EXPECT_NE(getRepositoryFile(u"http://a/b/"), getRepositoryFile(u"http://a/b"));
  EXPECT_NE(getRepositoryFile(u"http://a/B"), getRepositoryFile(u"http://a/b"));
}

// An update of `url` over a cached copy "previous" fails with the usual line, and keeps the copy.
void expectFailureKeepingThePreviousCopy(Repository& module, const Text& url) {
  const std::string file = toUtf8(getRepositoryFile(url));
  writeBytes(file, "previous");
  // Emptying the log means that only this update's lines are compared; the log ends each line with
  // CRLF.
  writeBytes("output.log", "");
  EXPECT_FALSE(module.cache().updateRepository(url));
  EXPECT_EQ(readBytes(file), "previous");
  EXPECT_EQ(readBytes("output.log"),
            "repository::updateRepository(" + toUtf8(url) +
                ")\r\n"
                "repository::updateRepository() - ERROR: failed to download repository\r\n");
}

class UpdateRepository : public ::testing::Test {
 protected:
  // updateRepository writes under "repositories", which is created inside the temporary directory
  // that directory_ has just entered.
  UpdateRepository() {
    std::filesystem::create_directory("repositories");
    clock_.millisecondsStep = 42;
    module_.log().setLogFile(u"output.log");
  }

  // Members are built in the order declared, so clock_ exists before module_ keeps a pointer to
  // it, and module_ is destroyed first.
  tests::TemporaryWorkingDirectory directory_;
  tests::FakeClock clock_;
  Repository module_{Environment{.clock = &clock_, .http = tests::kShortWaits}};
};

// The body is stored byte for byte, and the elapsed time is taken from the fake clock's 42 ms
// step.
TEST_F(UpdateRepository, StoresTheBodyAndLogsTheElapsedTime) {
  ScriptedServer server(Reply::ok("{\"repository\":{}}"));
  const Text url = server.url("/main.json");
  EXPECT_TRUE(module_.cache().updateRepository(url));
  EXPECT_EQ(readBytes(toUtf8(getRepositoryFile(url))), "{\"repository\":{}}");
  EXPECT_EQ(readBytes("output.log"),
            "repository::updateRepository(" + toUtf8(url) +
                ")\r\n"
                "repository::updateRepository() - download successfull (42 ms)\r\n");
}

TEST_F(UpdateRepository, LogsAFailureAndKeepsThePreviousCopy) {
  const struct {
    const char* name;
    Reply reply;
  } cases[] = {
      {"404", Reply::withStatus("HTTP/1.1 404 Not Found", "gone")},
      {"empty body", Reply::ok("")},
      {"cut short", Reply().send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nnew")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own server and so its own URL, which is why three separate cache files
    // are left at the end.
    ScriptedServer server(c.reply);
    expectFailureKeepingThePreviousCopy(module_, server.url("/mods.json"));
  }
  // A URL without a scheme also fails; no copy was seeded for it, so it adds no file to the count.
  EXPECT_FALSE(module_.cache().updateRepository(u"no scheme"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("repositories"),
                          std::filesystem::directory_iterator()),
            3);  // the three cache files, no temporary
}

TEST_F(UpdateRepository, LogsTheUsualFailureWhereADownloadMustEnd) {
  HttpOptions bounded = tests::kShortWaits;
  // The limits are tightened so that each case ends in failure: "/over-limit" sends 11 bytes
  // against maxBodyBytes 10 and keeps the connection open, and "/trickle" sends one byte every 50
  // ms, so its 100 bytes would take about 5 s.
  bounded.dataTimeout = bounded.silenceTimeout = 5s;
  bounded.firstDataTimeout = 300ms;
  bounded.lowSpeedTime = 300ms;
  bounded.maxBodyBytes = 10;
  // A separate Repository is needed because the bounded HTTP options are fixed when the
  // Environment is built.
  Repository module{Environment{.clock = &clock_, .http = bounded}};
  module.log().setLogFile(u"output.log");
  tests::SilentPort silent;
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  ScriptedServer server({
      {"/over-limit", Reply().send(ok + "\r\n" + std::string(11, 'x')).holdOpen()},
      {"/trickle", Reply()
                       .send(ok + "Content-Length: 100\r\n\r\n")
                       .sendInPieces(std::string(100, 't'), 1, 50ms)},
  });
  const Text cases[] = {
      server.url("/over-limit"),
      server.url("/trickle"),
      u"http://127.0.0.1:" + toText(silent.port()) + u"/silent",
  };
  for (const auto& url : cases) {
    SCOPED_TRACE(toUtf8(url));
    expectFailureKeepingThePreviousCopy(module, url);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("repositories"),
                          std::filesystem::directory_iterator()),
            3);  // the three cache files, no temporary
}

TEST_F(UpdateRepository, KeepsThePreviousCopyOnAFullDisk) {
  ScriptedServer server(Reply::ok(std::string(5000, 'n')));
  const Text url = server.url("/mods.json");
  const std::string file = toUtf8(getRepositoryFile(url));
  writeBytes(file, "previous");
  // Room for the log lines, not for the document.
  EXPECT_TRUE(tests::runWithFullDisk(1000, [&] { module_.cache().updateRepository(url); }));
  EXPECT_EQ(readBytes(file), "previous");
  EXPECT_EQ(readBytes("output.log"),
            "repository::updateRepository(" + toUtf8(url) +
                ")\r\n"
                "repository::updateRepository() - ERROR: failed to download repository\r\n");
  // Only the seeded file remains, so a partly written download is not left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("repositories"),
                          std::filesystem::directory_iterator()),
            1);  // the cache file, no temporary
}

// The age is dateNow minus the sum of the file time and zoneOffset: 5,000,000 − (4,000,000 +
// 3,600) = 996,400. A missing file counts as written at 0, so its age is the whole dateNow.
TEST(Cache, AgeIsTheDateClockMinusTheLastWriteTimeOnTheDateClock) {
  tests::TemporaryWorkingDirectory directory;
  Log log;
  tests::FakeClock clock;
  clock.dateNow = 5'000'000;
  clock.zoneOffset = 3'600;
  Cache cache(log, clock);
  EXPECT_EQ(cache.localAge(u"missing.json"), 5'000'000);

  writeBytes("file.json", "x");
  const auto written = std::filesystem::file_time_type::clock::from_sys(
      std::chrono::sys_seconds(std::chrono::seconds(4'000'000)));
  std::filesystem::last_write_time("file.json", written);
  EXPECT_EQ(cache.localAge(u"file.json"), 5'000'000 - 4'003'600);

  // At 2^40 seconds the difference does not fit in 32 bits and is clamped to INT32_MAX.
  clock.dateNow = std::int64_t{1} << 40;  // beyond 32 bits: the age saturates
  EXPECT_EQ(cache.localAge(u"file.json"), std::numeric_limits<std::int32_t>::max());
}

// With the real system clock a missing file's age is the whole current date, well over 10^9 s, and
// a copy just downloaded is 0 to 2 s old.
TEST(Cache, AFreshDownloadIsAboutZeroSecondsOld) {
  tests::TemporaryWorkingDirectory directory;
  std::filesystem::create_directory("repositories");
  Log log;
  Cache cache(log, systemClock(), tests::kShortWaits);
  ScriptedServer server(Reply::ok("fresh"));
  const Text url = server.url("/locale.json");
  EXPECT_GT(cache.localAge(getRepositoryFile(url)), 1'000'000'000);
  ASSERT_TRUE(cache.updateRepository(url));
  const auto age = cache.localAge(getRepositoryFile(url));
  EXPECT_GE(age, 0);
  EXPECT_LE(age, 2);
}

}  // namespace
}  // namespace repository
