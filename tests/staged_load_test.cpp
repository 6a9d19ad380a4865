// The loading of the repository list with its downloads side by side: whatever order the answers
// come in, it leaves the log, the cache files and the records that loading one repository after
// the other leaves; it keeps to the connection limits, and waits for a host that does not answer
// once.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "repository/catalogue/mods_key.h"
#include "repository/platform/aes.h"
#include "repository/platform/download_session.h"
#include "repository/repository.h"
#include "repository/working_directory.h"
#include "tests/support/scripted_server.h"
#include "tests/support/sequential_load.h"
#include "tests/support/short_waits.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using namespace std::chrono_literals;
using tests::Reply;
using tests::ScriptedServer;

// A clock for comparing two loads made at different moments: no time passes for the log, and a
// file written since the clock was made counts as written now, so that every age is the one the
// order of the work gives, whenever the work ran.
class RunClock final : public Clock {
 public:
  // Always zero, so every duration the log measures comes out as nothing, which is why kSuccess
  // below expects "(0 ms)".
  std::int64_t milliseconds() override { return 0; }
  std::int64_t dateSeconds() override { return now_; }
  std::int64_t toDateSeconds(std::int64_t utcSeconds) override {
    // A file the test writes after the clock was made maps to now_, so its age is 0. cacheOld's
    // mtime of 1000 stays 1000, an age of about 2,000,000,000 seconds, far past the 3600 that
    // mainDocument sets.
    return utcSeconds >= made_ ? now_ : utcSeconds;
  }

 private:
  // One second before construction, so that a file written in the very second the clock is made,
  // with whole-second times, still maps to now_.
  const std::int64_t made_ = static_cast<std::int64_t>(std::time(nullptr)) - 1;
  // A fixed "now", the same in every run, so that the ages and dates written into files match
  // between two loads.
  const std::int64_t now_ = 2'000'000'000;
};

// What a load leaves behind.
struct Outcome {
  // Read from the log file after the load.
  std::vector<std::string> log;
  // Keyed by file name, with the whole content as value; only regular files are taken.
  std::map<std::string, std::string> files;  // in repositories/
  // Each entry is "url: name name ...", so a change in the order of entries or of mods also shows
  // as a difference.
  std::vector<std::string> records;          // each entry's URL and mods, in iteration order

  // The defaulted comparison lets EXPECT_EQ compare two whole loads field by field.
  bool operator==(const Outcome&) const = default;
};

// Found by gtest through argument-dependent lookup when a comparison fails; files are shown by
// size only, not by their bytes.
void PrintTo(const Outcome& outcome, std::ostream* out) {
  for (const std::string& line : outcome.log)
    *out << "\n  log: " << line;
  for (const auto& [name, bytes] : outcome.files)
    *out << "\n  file: " << name << " (" << bytes.size() << " bytes)";
  for (const std::string& record : outcome.records)
    *out << "\n  record: " << record;
}

// Each URL ends with CRLF; an empty vector writes an empty list file rather than none.
void writeList(const std::vector<Text>& urls) {
  std::string bytes;
  for (const Text& url : urls)
    bytes += toUtf8(url) + "\r\n";
  tests::writeBytes("repositories/repositories.list", bytes);
}

// A cached copy from an earlier run, old enough that the age rule fetches it again.
void cacheOld(const Text& url, std::string_view bytes) {
  // The cache file name comes from the URL, the same way the module derives it, so the module
  // finds the copy.
  const std::string file = nativePath(getRepositoryFile(url));
  tests::writeBytes(file, bytes);
  // Access and modification time set to 1000 seconds after the epoch, well before RunClock's
  // made_, so the clock leaves them old.
  const timeval times[2] = {{1000, 0}, {1000, 0}};
  ::utimes(file.c_str(), times);
}

// A cached copy from an earlier run young enough that the age rule keeps it.
void cacheFresh(const Text& url, std::string_view bytes) {
  // Written now, so RunClock maps its time to now_ and its age is 0, within the 3600-second age.
  tests::writeBytes(nativePath(getRepositoryFile(url)), bytes);
}

// enc defaults to empty, which the encrypted case replaces with "aes"; an empty locale URL is
// written as "".
std::string mainDocument(const std::string& name, const Text& mods, const Text& locale,
                         const std::string& enc = "") {
  return R"({"repository":{"name":")" + name + R"("},"mods":{"url":")" + toUtf8(mods) +
         R"(","age":3600,"enc":")" + enc + R"("},"locale":{"url":")" + toUtf8(locale) +
         R"(","age":3600}})";
}

// Two mods with changed 1 and 2, so a record shows whether both were read and in which order they
// ended up.
std::string modsDocument(const std::string& name) {
  return R"({"mods":[{"name":")" + name + R"(-old","changed":1},{"name":")" + name +
         R"(-new","changed":2}]})";
}

// One working directory with the module in it, its clock standing still.
struct LoadRun {
  // The thumbnail directory has to exist before loading; the log file is set so that outcome() can
  // read the log back.
  LoadRun() {
    std::filesystem::create_directories(nativePath(kThumbnailDirectory));
    module.log().setLogFile(kLogFile);
  }

  // Reads the log, the cache directory and the module's entries as they stand after the load.
  Outcome outcome() {
    Outcome outcome{tests::readLogLines(), {}, {}};
    for (const auto& entry : std::filesystem::directory_iterator(nativePath(kCacheDirectory)))
      if (entry.is_regular_file())
        outcome.files[entry.path().filename().string()] = tests::readBytes(entry.path());
    // Iteration order of the module's entries is kept, since the records vector is compared in
    // order.
    module.modRepositories().forEach([&](const Text& url, const repo_mods& mods) {
      std::string record = toUtf8(url) + ":";
      for (const mod& m : mods.mods)
        record += " " + toUtf8(m.name.text());
      outcome.records.push_back(record);
    });
    return outcome;
  }

  // Members are built in declaration order: the temporary directory first, so that every file
  // lands in it, then the clock, whose address the module keeps. Destruction runs the other way,
  // so the module goes before the clock.
  tests::TemporaryWorkingDirectory directory;
  RunClock clock;
  // kShortWaits keeps the network timeouts short, so that failing hosts do not stretch a case.
  Repository module{Environment{.clock = &clock, .http = tests::kShortWaits}};
};

// The servers of one case: two live hosts, one that never takes a connection, one that refuses.
struct Site {
  // Empty reply maps: each case's prepare sets the replies, and the ports stay fixed for both runs
  // of a case.
  ScriptedServer one{std::map<std::string, Reply>{}};
  ScriptedServer two{std::map<std::string, Reply>{}};
  // Never accepts a connection, so a request to it can only end by timing out.
  tests::SilentPort silent;
  tests::RefusingPort refusing;

  // Builds a URL on the silent port, with the target appended as it stands.
  Text silentUrl(const std::string& target) const {
    return u"http://127.0.0.1:" + toText(silent.port()) + fromLatin1(target);
  }
  Text refusingUrl(const std::string& target) const {
    return u"http://127.0.0.1:" + toText(refusing.port()) + fromLatin1(target);
  }
};

// For each case the same repository list is loaded twice, one repository after the other and
// staged, and everything both loads leave is compared.
TEST(StagedLoad, LeavesWhatLoadingOneRepositoryAfterTheOtherLeaves) {
  const struct {
    const char* name;
    // Called once per run, because each LoadRun has a fresh working directory, so the list and the
    // cached copies must be written again.
    std::function<void(Site&)> prepare;  // replies, the list, and the copies of an earlier run
  } cases[] = {
      {"two repositories on two hosts, nothing cached",
       [](Site& s) {
         s.one.setReply("/", Reply::ok(mainDocument("One", s.one.url("/mods.json"),
                                                    s.one.url("/locale.json"))));
         s.one.setReply("/mods.json", Reply::ok(modsDocument("one")));
         s.one.setReply("/locale.json", Reply::ok("{}"));
         s.two.setReply("/", Reply::ok(mainDocument("Two", s.two.url("/mods.json"),
                                                    s.two.url("/locale.json"))));
         s.two.setReply("/mods.json", Reply::ok(modsDocument("two")));
         s.two.setReply("/locale.json", Reply::ok("[]"));
         writeList({s.one.url("/"), s.two.url("/")});
       }},
      {"the same repository named twice",
       [](Site& s) {
         s.one.setReply("/", Reply::ok(mainDocument("One", s.one.url("/mods.json"),
                                                    s.one.url("/locale.json"))));
         s.one.setReply("/mods.json", Reply::ok(modsDocument("one")));
         s.one.setReply("/locale.json", Reply::ok("{}"));
         // The same URL three times, which checks how duplicates in the list are handled in both
         // loads.
         writeList({s.one.url("/"), s.one.url("/"), s.one.url("/")});
       }},
      {"one mods document named by two repositories, stale in the cache",
       [](Site& s) {
         const Text mods = s.two.url("/shared.json"), locale = s.two.url("/locale.json");
         s.one.setReply("/a", Reply::ok(mainDocument("A", mods, locale)));
         s.one.setReply("/b", Reply::ok(mainDocument("B", mods, locale)));
         s.two.setReply("/shared.json", Reply::ok(modsDocument("shared")));
         s.two.setReply("/locale.json", Reply::ok("{}"));
         // Both repositories name this one mods URL, and its cached copy is old, so both loads
         // must refetch it and agree on which copy wins.
         cacheOld(mods, modsDocument("stale"));
         writeList({s.one.url("/a"), s.one.url("/b")});
       }},
      {"a mods document that is another repository's main document",
       [](Site& s) {
         const Text second = s.two.url("/");
         s.one.setReply("/", Reply::ok(mainDocument("First", second, u"")));
         s.two.setReply("/", Reply::ok(mainDocument("Second", s.two.url("/mods.json"), u"")));
         s.two.setReply("/mods.json", Reply::ok(modsDocument("second")));
         cacheOld(second, mainDocument("Second, cached", s.two.url("/mods.json"), u""));
         writeList({s.one.url("/"), second});
       }},
      {"a fresh copy of a mods document that is another repository's main document",
       [](Site& s) {
         // The first repository reads the copy it finds; the second replaces it afterwards.
         const Text second = s.two.url("/");
         s.one.setReply("/", Reply::ok(mainDocument("First", second, u"")));
         s.two.setReply("/",
                        Reply::ok(R"({"repository":{"name":"Second"},"mods":[{"name":"x"}]})"));
         // The fresh copy is kept by the age rule, so the first repository reads these bytes
         // before the second repository's download replaces the file.
         cacheFresh(second, R"({"mods":[{"name":"from the copy"}]})");
         writeList({s.one.url("/"), second});
       }},
      {"main documents that fail, with a copy of an earlier run and without",
       [](Site& s) {
         s.one.setReply("/", Reply::withStatus("HTTP/1.1 404 Not Found", "gone"));
         s.two.setReply("/", Reply::withStatus("HTTP/1.1 500 Oops", "gone"));
         s.two.setReply("/mods.json", Reply::ok(modsDocument("two")));
         // A cached main document for the failing first host, while the second failing host has
         // none.
         cacheOld(s.one.url("/"), mainDocument("One, cached", s.two.url("/mods.json"), u""));
         writeList({s.one.url("/"), s.two.url("/")});
       }},
      {"mods and locale documents that fail, cached and missing",
       [](Site& s) {
         const Text mods = s.one.url("/mods.json"), missing = s.one.url("/missing.json");
         s.one.setReply("/a", Reply::ok(mainDocument("A", mods, missing)));
         s.one.setReply("/b", Reply::ok(mainDocument("B", missing, s.one.url("/locale.json"))));
         // The header promises nine bytes but only "{" is sent, so this locale download ends
         // short.
         s.one.setReply("/locale.json",
                        Reply().send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n{"));
         cacheOld(mods, modsDocument("cached"));
         writeList({s.one.url("/a"), s.one.url("/b")});
       }},
      {"a main document without a name, and one that is no object",
       [](Site& s) {
         s.one.setReply("/", Reply::ok(R"({"repository":{},"mods":{"url":"http://x/m"}})"));
         s.two.setReply("/", Reply::ok("[1, 2]"));
         // An empty URL in the middle of the list.
         writeList({s.one.url("/"), u"", s.two.url("/")});
       }},
      {"encrypted mods documents, fetched and cached",
       [](Site& s) {
         const Text fresh = s.one.url("/mods.aes"), cached = s.two.url("/mods.aes");
         s.one.setReply("/", Reply::ok(mainDocument("One", fresh, u"", "aes")));
         // The mods document is served encrypted with modsKey(); the second host's copy exists
         // only in the cache because its download returns 404.
         s.one.setReply("/mods.aes", Reply::ok(*encryptEcbCts(modsKey(), modsDocument("secret"))));
         s.two.setReply("/", Reply::ok(mainDocument("Two", cached, u"", "aes")));
         s.two.setReply("/mods.aes", Reply::withStatus("HTTP/1.1 404 Not Found", ""));
         cacheOld(cached, *encryptEcbCts(modsKey(), modsDocument("kept")));
         writeList({s.one.url("/"), s.two.url("/")});
       }},
      {"hosts that do not answer among live ones",
       [](Site& s) {
         const Text silent = s.silentUrl("/"), refusing = s.refusingUrl("/");
         cacheOld(silent, mainDocument("Silent", s.silentUrl("/mods.json"), s.one.url("/l")));
         cacheOld(s.silentUrl("/mods.json"), modsDocument("silent"));
         cacheOld(refusing, mainDocument("Refusing", s.refusingUrl("/mods.json"), u""));
         s.one.setReply("/", Reply::ok(mainDocument("One", s.one.url("/mods.json"), u"")));
         s.one.setReply("/mods.json", Reply::ok(modsDocument("one")));
         s.one.setReply("/l", Reply::ok("{}"));
         // The silent host is listed twice, before and after the live ones, with only cached
         // copies to fall back on.
         writeList({silent, s.one.url("/"), refusing, silent});
       }},
      {"an empty list", [](Site&) { writeList({}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One Site for both runs of a case, so the ports, and with them every URL, cache file name and
    // record, are the same in both.
    Site site;
    Outcome reference, staged;
    {
      // Its own scope, so the reference run's module and directory are gone before the staged run
      // starts.
      LoadRun run;
      c.prepare(site);
      // The reference: repositories loaded one after the other.
      tests::loadOneAfterTheOther(run.module, run.clock);
      reference = run.outcome();
    }
    {
      // Each server answers what it has been asked all at once, the last request first.
      site.one.answerInReverse(30ms);
      // From here both servers hold requests and answer them in reverse order, which gives the
      // staged run answers in an order unlike the reference's.
      site.two.answerInReverse(30ms);
      LoadRun run;
      c.prepare(site);
      // The staged load, with its downloads running side by side.
      run.module.catalogue().loadRepositoryList();
      staged = run.outcome();
    }
    EXPECT_EQ(staged, reference);
  }
}

// A resolver that knows some names, answers each after a delay, and counts the questions.
class FakeResolver final : public Resolver {
 public:
  // The question is counted before sleeping, so questions asked at the same time all count.
  // Example: "slow.test" would sleep 10 s, but it wakes at the deadline and gets nullopt.
  // "one.test" wakes after 20 ms and gets 127.0.0.1. "unknown.invalid" wakes after 20 ms and gets
  // nullopt, because it does not end in ".test".
  std::optional<std::uint32_t> resolve(const std::string& host, Deadline deadline) override {
    {
      const std::lock_guard lock(mutex_);
      ++asked_[host];
    }
    std::this_thread::sleep_until(
        std::min(std::chrono::steady_clock::now() + delay(host), deadline));
    if (std::chrono::steady_clock::now() >= deadline || !known(host)) return std::nullopt;
    // Loopback in network byte order, where the scripted server listens.
    return htonl(INADDR_LOOPBACK);
  }
  // A host that was never asked reads as 0, because operator[] inserts it with that value.
  int asked(const std::string& host) {
    const std::lock_guard lock(mutex_);
    return asked_[host];
  }

 private:
  static bool known(const std::string& host) { return host.ends_with(".test"); }
  static std::chrono::milliseconds delay(const std::string& host) {
    return host.starts_with("slow") ? 10s : 20ms;
  }

  std::mutex mutex_;
  std::map<std::string, int> asked_;
};

// A main document with a name but neither a mods nor a locale part, so each repository costs
// exactly one download.
std::string nameOnly(const std::string& name) {
  return R"({"repository":{"name":")" + name + R"("}})";
}

std::size_t countLines(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
}

// The exact log line for each successful download, spelling included; the "(0 ms)" comes from
// RunClock.
const std::string kSuccess = "repository::updateRepository() - download successfull (0 ms)";
const std::string kFailure =
    "repository::updateRepository() - ERROR: failed to download repository";

// One host with 20 repositories must reach the per-host limit and no more; ten hosts with 5 each
// must reach the overall limit and no more.
TEST(StagedLoad, KeepsToTheConnectionsAHostAndInAll) {
  const struct {
    const char* name;
    int hosts;
    int repositoriesEach;
    int most;
  } cases[] = {{"one host", 1, 20, DownloadSession::kConnectionsPerHost},
               {"ten hosts", 10, 5, DownloadSession::kConnections}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Shared by all servers, so that it counts the connections open at once across every host.
    const auto count = std::make_shared<tests::ConnectionCount>();
    std::vector<std::unique_ptr<ScriptedServer>> servers;
    std::vector<Text> list;
    for (int h = 0; h < c.hosts; ++h) {
      // Each answer ends with the server's close, so that the client's connection ends when the
      // server's does.
      servers.push_back(std::make_unique<ScriptedServer>(
          Reply().send("HTTP/1.1 200 OK\r\n\r\n" + nameOnly("R"))));
      // Each server holds every connection until none has come for a while: the connections the
      // client opens at once are all open at the server at once.
      servers.back()->answerInReverse(150ms, count);
      // Distinct paths, so every list entry is a separate download from the same host.
      for (int r = 0; r < c.repositoriesEach; ++r)
        list.push_back(servers.back()->url("/r" + std::to_string(r)));
    }
    tests::TemporaryWorkingDirectory directory;
    std::filesystem::create_directories(nativePath(kThumbnailDirectory));
    RunClock clock;
    HttpOptions waits = tests::kShortWaits;
    // The servers hold answers back for 150 ms, so the client must not time out while connections
    // pile up.
    waits.firstDataTimeout = 5s;  // longer than any answer is held back
    Repository module(Environment{.clock = &clock, .http = waits});
    module.log().setLogFile(kLogFile);
    writeList(list);
    ASSERT_TRUE(module.catalogue().loadRepositoryList());
    // Exactly the limit: more would break it, and fewer would mean the downloads were not run side
    // by side as far as allowed.
    EXPECT_EQ(count->mostAtOnce(), c.most);
    // Every repository still loads, however long its answer was held back.
    EXPECT_EQ(countLines(tests::readLogLines(), kSuccess), list.size());
  }
}

TEST(StagedLoad, WaitsForAHostThatDoesNotAnswerOnce) {
  HttpOptions waits = tests::kShortWaits;
  waits.firstDataTimeout = 1s;
  // Accepts connections but never sends anything, so only the first-data timeout ends a request.
  ScriptedServer mute(Reply().holdOpen());  // takes connections, and says nothing
  tests::SilentPort silent;                 // takes none
  const struct {
    const char* name;
    std::uint16_t port;
  } cases[] = {{"a host that accepts and never answers", mute.port()},
               {"a host that never accepts", silent.port()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::TemporaryWorkingDirectory directory;
    std::filesystem::create_directories(nativePath(kThumbnailDirectory));
    RunClock clock;
    Repository module(Environment{.clock = &clock, .http = waits});
    module.log().setLogFile(kLogFile);
    std::vector<Text> list;
    // 300 entries on one unresponsive port; paying the 1 s wait for each in turn would take 300 s.
    for (int i = 0; i < 300; ++i)
      list.push_back(u"http://127.0.0.1:" + toText(c.port) + u"/r" + toText(i));
    writeList(list);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(module.catalogue().loadRepositoryList());
    // Below 1.9 s, which leaves room for a single 1 s wait but not for two in a row.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1900ms);
    // Every entry is still logged as failed, although the wait was paid once.
    EXPECT_EQ(countLines(tests::readLogLines(), kFailure), list.size());
  }
}

TEST(StagedLoad, ResolvesEachNameOnceAndWithinTheWait) {
  HttpOptions waits = tests::kShortWaits;
  // The deadline that the slow name's resolution runs into.
  waits.firstDataTimeout = 500ms;
  ScriptedServer server(std::map<std::string, Reply>{});
  const std::string port = std::to_string(server.port());
  const auto at = [&port](const std::string& host, const std::string& target) {
    return fromLatin1("http://" + host + ":" + port + target);
  };
  std::vector<Text> list;
  for (int i = 0; i < 4; ++i) {
    const std::string r = "/r" + std::to_string(i);
    // Each main document names its own mods path on one.test and the same locale URL on two.test.
    server.setReply(r, Reply::ok(mainDocument("R", at("one.test", r + "/mods.json"),
                                              at("two.test", "/locale.json"))));
    server.setReply(r + "/mods.json", Reply::ok(modsDocument("m")));
    list.push_back(at("one.test", r));
    // slow.test resolves only after 10 s, past any deadline, and unknown.invalid does not resolve
    // at all, so these 8 entries fail.
    list.push_back(at("slow.test", r));
    list.push_back(at("unknown.invalid", r));
  }
  server.setReply("/locale.json", Reply::ok("{}"));
  tests::TemporaryWorkingDirectory directory;
  std::filesystem::create_directories(nativePath(kThumbnailDirectory));
  RunClock clock;
  FakeResolver resolver;
  Repository module(Environment{.clock = &clock, .http = waits, .resolver = &resolver});
  module.log().setLogFile(kLogFile);
  writeList(list);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(module.catalogue().loadRepositoryList());
  // The slow name costs one wait, however many documents it names.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 950ms);
  // Each name is asked once, however many of the 12 list entries and the documents they name use
  // it.
  for (const char* name : {"one.test", "two.test", "slow.test", "unknown.invalid"})
    EXPECT_EQ(resolver.asked(name), 1) << name;
  const auto log = tests::readLogLines();
  // Four main documents and four mods documents from one.test, and the shared locale URL
  // downloaded only once.
  EXPECT_EQ(countLines(log, kSuccess), 4u + 4u + 1u);  // mains, mods, and the locale once
  // Four entries on slow.test and four on unknown.invalid.
  EXPECT_EQ(countLines(log, kFailure), 8u);
  // Only the four entries on one.test become repositories.
  EXPECT_EQ(module.modRepositories().size(), 4u);
}

}  // namespace
}  // namespace repository
