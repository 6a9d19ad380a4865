/*
 * Tests Catalogue::loadRepositoryList from start to finish through CatalogueHarness: it reads
 * repositories/repositories.list, fetches each main document, then the mods and locale documents
 * that document links to, and the exact log lines are compared. The helpers build main documents,
 * list files and expected log fragments, and operator+ joins the fragments in order.
 * ScriptedServer maps paths to replies; requestsFor counts the requests for one path to show
 * whether a linked document was fetched. setLastWrite back-dates cached copies so that comparing
 * their age with the stated "age" decides whether a document is fetched again. The cases cover log
 * order, offline starts, broken main documents, TLS checks, FIFOs, size limits, locale checks,
 * list parsing and mods documents shared by two repositories.
 */
#include "repository/catalogue/catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>

#include "repository/catalogue/mods_key.h"
#include "tests/support/catalogue_harness.h"
#include "tests/support/fifo.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_pki.h"

namespace repository {
namespace {

using tests::CatalogueHarness;
using tests::Reply;
using tests::ScriptedServer;
using Lines = std::vector<std::string>;

// The same ages text becomes the "age" of both the mods and the locale link; enc goes only into
// the mods link, and name also fills in the description and the URL.
std::string mainDocument(const std::string& name, const Text& mods, const std::string& enc,
                         const Text& locale, const std::string& ages = "3600") {
  return R"({"repository":{"name":")" + name + R"(","description":"About )" + name +
         R"(","maintainer":"Maintainer","url":"http://example.org/)" + name + R"("},
    "mods":{"url":")" +
         toUtf8(mods) + R"(","age":)" + ages + R"(,"enc":")" + enc + R"("},
    "locale":{"url":")" +
         toUtf8(locale) + R"(","age":)" + ages + "}}";
}

// Every URL, the last included, is followed by CRLF.
void writeList(const std::vector<Text>& urls) {
  std::string bytes;
  for (const Text& url : urls)
    bytes += toUtf8(url) + "\r\n";
  tests::writeBytes("repositories/repositories.list", bytes);
}

// The log lines of one repository's information block.
Lines infoBlock(const std::string& name, const Text& mods, const Text& locale) {
  const std::string b = "repository::loadRepository() ";
  return {b + "|---- Main Repository Info:",
          b + "| Name: " + name,
          b + "| Description: About " + name,
          b + "| Maintainer: Maintainer",
          b + "| URL: http://example.org/" + name,
          b + "|----",
          b + "| Mods Repository URL: " + toUtf8(mods),
          b + "| Locale Repository URL: " + toUtf8(locale),
          b + "|----"};
}

// These are the two lines updateRepository logs; the harness expects 0 ms for every download.
Lines download(const Text& url, bool ok) {
  return {"repository::updateRepository(" + toUtf8(url) + ")",
          ok ? "repository::updateRepository() - download successfull (0 ms)"
             : "repository::updateRepository() - ERROR: failed to download repository"};
}

// a is taken by value, so calls can be chained to build one expected log.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::size_t requestsFor(const ScriptedServer& server, const std::string& target) {
  const auto requests = server.requests();
  return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(),
                                                [&](const auto& r) { return r.target == target; }));
}

// utimes sets both the access time and the modification time to the given second; an ASSERT in a
// void function only returns from this helper.
void setLastWrite(const std::string& path, std::int64_t seconds) {
  const timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

class TwoRepositories : public ::testing::Test {
 protected:
  // The main documents have to contain the server's own URLs, so their real replies are set in the
  // body once server exists. The members one, two, oneMods, twoMods and locale are declared after
  // server, so server.url can be called when they are initialized.
  TwoRepositories()
      : server({{"/one/", Reply::ok("")},
                {"/one/mods.json", Reply::ok(R"({"mods":[{"name":"old","changed":1},
                                                          {"name":"new","changed":2}]})")},
                {"/locale.json", Reply::ok(R"({"en":{}})")},
                {"/two/", Reply::ok("")},
                {"/two/mods.aes",
                 Reply::ok(*encryptEcbCts(modsKey(), R"({"mods":[{"name":"s"}]})"))}}) {
    server.setReply("/one/", Reply::ok(mainDocument("One", oneMods, "", locale)));
    // Repository Two has an empty locale link, so no locale step is logged for it.
    server.setReply("/two/", Reply::ok(mainDocument("Two", twoMods, "aes", u"")));
    writeList({one, two});
  }

  CatalogueHarness h;
  ScriptedServer server;
  const Text one = server.url("/one/"), two = server.url("/two/");
  const Text oneMods = server.url("/one/mods.json"), twoMods = server.url("/two/mods.aes");
  const Text locale = server.url("/locale.json");
};

// The cache starts empty, so each local age is the whole date. That is larger than the stated
// 3600, so each linked document is downloaded. Of the two mods of One, the one with the larger
// "changed" value comes first.
TEST_F(TwoRepositories, LogsAWholeStartInOrder) {
  ASSERT_TRUE(h.catalogue.loadRepositoryList());
  const std::string date = std::to_string(h.clock.dateSeconds());
  auto file = [](const Text& url) { return CatalogueHarness::cacheFile(url); };
  const Lines expected =
      Lines{"repository::loadRepositoryList()", "repository::loadRepository(" + toUtf8(one) + ")",
            "repository::loadRepository() - filename: {" + file(one) + "}"} +
      download(one, true) + infoBlock("One", oneMods, locale) +
      Lines{"repository::loadRepository() - load mods repository...",
            "repository::loadRepository() - local mods repo age: " + date +
                ", remote mods repo age: 3600",
            "repository::loadRepository() - download new version"} +
      download(oneMods, true) +
      Lines{"repository::loadRepositoryMods(" + toUtf8(oneMods) + ", ) - filename: {" +
                file(oneMods) + "}",
            "repository::loadRepositoryMods() - 2 mods in repository",
            "repository::loadRepository() - load locale repository...",
            "repository::loadRepository() - local locale repo age: " + date +
                ", remote locale repo age: 3600",
            "repository::loadRepository() - download new version"} +
      download(locale, true) +
      Lines{"repository::loadRepositoryLocale(" + toUtf8(locale) + ")",
            "repository::loadRepositoryLocale() - filename: {" + file(locale) + "}",
            "repository::loadRepository(" + toUtf8(two) + ")",
            "repository::loadRepository() - filename: {" + file(two) + "}"} +
      download(two, true) + infoBlock("Two", twoMods, u"") +
      Lines{"repository::loadRepository() - load mods repository...",
            "repository::loadRepository() - local mods repo age: " + date +
                ", remote mods repo age: 3600",
            "repository::loadRepository() - download new version"} +
      download(twoMods, true) +
      Lines{"repository::loadRepositoryMods(" + toUtf8(twoMods) + ", aes) - filename: {" +
                file(twoMods) + "}",
            "repository::loadRepositoryMods() - using AES decryption",
            "repository::loadRepositoryMods() - 1 mods in repository",
            "repository::loadRepositoryList() - finished loading repositories in 0 ms"};
  EXPECT_EQ(h.logLines(), expected);
  EXPECT_EQ(h.catalogue.repositoryList(), (std::vector<Text>{one, two}));
  EXPECT_EQ(h.modRepositories.find(oneMods)->mods[0].name, u"new");
  EXPECT_EQ(h.modRepositories.find(twoMods)->mods[0].name, u"s");
}

// On the second run the server is stopped, so the two main documents fail and their cached copies
// are used. The mods and locale copies written moments earlier are younger than 3600 s, so none of
// them is fetched again.
TEST_F(TwoRepositories, StartsOfflineFromTheCacheOfAnEarlierRun) {
  ASSERT_TRUE(h.catalogue.loadRepositoryList());
  server.stop();
  h.clearLog();
  h.modRepositories.clear();

  ASSERT_TRUE(h.catalogue.loadRepositoryList());
  EXPECT_EQ(h.modRepositories.size(), 2u);
  EXPECT_EQ(h.modRepositories.find(twoMods)->mods[0].name, u"s");
  const Lines log = h.logLines();
  // Only the main documents are fetched again, and their failures cost nothing.
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "repository::updateRepository() - ERROR: failed to download repository"),
            2);
  EXPECT_EQ(
      std::count(log.begin(), log.end(), "repository::loadRepository() - download new version"), 0);
  EXPECT_EQ(log.back(), "repository::loadRepositoryList() - finished loading repositories in 0 ms");
}

// Each log has 7 lines: the list entry, the loadRepository call, the file name, the two download
// lines, the reason at index 5 and the closing line. A 404 leaves no file, hence "Cannot open
// file". Whatever links a case has, only the main document is requested.
TEST(Catalogue, SkipsARepositoryWhoseMainDocumentFails) {
  const struct {
    const char* name;
    Reply reply;
    std::string line;
  } cases[] = {
      {"not JSON", Reply::ok("{\"repository\":"),
       "repository::loadRepository() - ERROR opening main repository: Unexpected end of input"},
      {"not found", Reply::withStatus("HTTP/1.1 404 Not Found", "{}"),
       "repository::loadRepository() - ERROR opening main repository: Cannot open file"},
      {"an array", Reply::ok("[{\"repository\":{\"name\":\"x\"}}]"),
       "repository::loadRepository() - Main Repository should be of type JSON Object"},
      {"no repository", Reply::ok(R"({"mods":{"url":"http://127.0.0.1:1/m"}})"),
       "repository::loadRepository() - Basic information missing (name) -> Skip repository"},
      {"empty name", Reply::ok(R"({"repository":{"name":""},"mods":{"url":"m"}})"),
       "repository::loadRepository() - Basic information missing (name) -> Skip repository"},
      {"numeric name", Reply::ok(R"({"repository":{"name":7},"locale":{"url":"l"}})"),
       "repository::loadRepository() - Basic information missing (name) -> Skip repository"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueHarness h;
    ScriptedServer server(c.reply);
    writeList({server.url("/")});
    ASSERT_TRUE(h.catalogue.loadRepositoryList());
    const Lines log = h.logLines();
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[5], c.line);
    EXPECT_EQ(server.requests().size(), 1u);  // nothing further is fetched
    EXPECT_TRUE(h.modRepositories.empty());
  }
}

// Main, mods and locale documents alike: fetched over TLS behind a certificate that verifies, and
// read from the copies of an earlier run behind one that does not.
TEST(Catalogue, LoadsRepositoriesOverVerifiedTls) {
  const auto& pki = tests::testPki();
  const struct {
    const char* name;
    fixtures::Credentials credentials;
    bool verified;
  } cases[] = {
      {"trusted", pki.intermediate().issue({"127.0.0.1"}), true},
      {"self-signed", fixtures::selfSigned({"127.0.0.1"}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The harness trusts the test PKI, so only the certificate issued by its intermediate
    // verifies; the self-signed one makes all three downloads fail.
    CatalogueHarness h(JsonReader::Limits::defaults(), pki.trusting(tests::kShortWaits));
    ScriptedServer server({{"/mods.json", Reply::ok(R"({"mods":[{"name":"served"}]})")},
                           {"/locale.json", Reply::ok("{}")}},
                          tests::TestPki::serverWith(c.credentials));
    const Text main = server.url("/"), mods = server.url("/mods.json");
    server.setReply("/", Reply::ok(mainDocument("Secure", mods, "", server.url("/locale.json"))));
    // The copies of an earlier run, written long enough ago that each is fetched again.
    CatalogueHarness::cache(main, mainDocument("Cached", mods, "", server.url("/locale.json")));
    CatalogueHarness::cache(mods, R"({"mods":[{"name":"cached"}]})");
    CatalogueHarness::cache(server.url("/locale.json"), "{}");
    // Setting the time to 1000 s after the epoch makes each copy far older than the stated 3600 s,
    // so all three documents are requested.
    for (const Text& url : {main, mods, server.url("/locale.json")})
      setLastWrite(CatalogueHarness::cacheFile(url), 1000);
    writeList({main});

    ASSERT_TRUE(h.catalogue.loadRepositoryList());
    const Lines log = h.logLines();
    const auto count = [&log](const char* line) {
      return std::count(log.begin(), log.end(), line);
    };
    EXPECT_EQ(count("repository::updateRepository() - download successfull (0 ms)"),
              c.verified ? 3 : 0);
    EXPECT_EQ(count("repository::updateRepository() - ERROR: failed to download repository"),
              c.verified ? 0 : 3);
    // With a failed download the mods list comes from the cached copy, which shows that the cache
    // is read after a TLS failure.
    EXPECT_EQ(h.modRepositories.find(mods)->mods[0].name, c.verified ? u"served" : u"cached");
  }
}

// FIFOs where a start reads its files, or links to them: each is that file's failure, at once.
TEST(Catalogue, StartsAtOnceWithFifosWhereItsFilesBelong) {
  // The server refuses the connection, so every download fails at once and the start runs on
  // cached files. The mods cache file is a symlink to "../fifo", which from "repositories"
  // resolves to the FIFO in the working directory.
  CatalogueHarness h;
  tests::RefusingPort refusing;
  const Text main = u"http://127.0.0.1:" + toText(refusing.port()) + u"/";
  const Text mods = main + u"mods.json";
  CatalogueHarness::cache(main, mainDocument("Main", mods, "", u""));
  const tests::Fifo modsFifo("fifo"), columnsFifo("columns.json");
  ASSERT_TRUE(modsFifo.made() && columnsFifo.made());
  std::filesystem::create_symlink("../fifo", CatalogueHarness::cacheFile(mods));
  writeList({main});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(h.catalogue.loadRepositoryList());
  h.module.columnView().loadColumns();
  // A start that waited on either FIFO would block here; the one-second bound shows that each FIFO
  // was treated as a failure instead.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  const Lines log = h.logLines();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "repository::loadRepositoryMods() - ERROR: could not parse JSON"),
            log.end());
}

TEST(Catalogue, DoesNotReadAMainDocumentLargerThanTheLimit) {
  // The roughly 2030-byte body exceeds maxFileBytes 1000, and the reader reports this as "Out of
  // memory" at log index 5.
  CatalogueHarness h(JsonReader::Limits{.maxFileBytes = 1000, .memoryBudget = 1 << 20});
  ScriptedServer server(Reply::ok(R"({"repository":{"name":"big"}})" + std::string(2000, ' ')));
  writeList({server.url("/")});
  ASSERT_TRUE(h.catalogue.loadRepositoryList());
  const Lines log = h.logLines();
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[5], "repository::loadRepository() - ERROR opening main repository: Out of memory");
}

TEST(Catalogue, ChecksTheLocaleDocument) {
  const struct {
    const char* name;
    Reply locale;
    std::string line;  // empty: no complaint
  } cases[] = {
      {"an object", Reply::ok("{}"), ""},
      {"not JSON", Reply::ok("locale"),
       "repository::loadRepositoryLocale() - ERROR: Could not load JSON"},
      {"an empty body", Reply::ok(""),
       "repository::loadRepositoryLocale() - ERROR: Could not load JSON"},
      {"an array", Reply::ok("[]"),
       "repository::loadRepositoryLocale() - ERROR: Locale Repository should be of type JSON "
       "Object"},
  };
  // With no mods link, the line just before the closing line is either the locale file name (no
  // complaint) or the complaint.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueHarness h;
    ScriptedServer server({{"/locale", c.locale}});
    // No mods link: the locale step runs on its own.
    server.setReply("/", Reply::ok(mainDocument("M", u"", "", server.url("/locale"))));
    writeList({server.url("/")});
    ASSERT_TRUE(h.catalogue.loadRepositoryList());
    const Lines log = h.logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "repository::loadRepository() - load mods repository..."),
              0);
    EXPECT_EQ(log[log.size() - 2],
              c.line.empty() ? "repository::loadRepositoryLocale() - filename: {" +
                                   CatalogueHarness::cacheFile(server.url("/locale")) + "}"
                             : c.line);
  }
}

// A 500 reply leaves no file, so loadRepositoryLocale logs that the file is missing and downloads
// it once more. After that second failure it gives up with a JSON error. The tail is the nine
// lines before the closing line.
TEST(Catalogue, FetchesTheLocaleAgainWhenItsFirstDownloadLeftNoFile) {
  CatalogueHarness h;
  ScriptedServer server({{"/locale", Reply::withStatus("HTTP/1.1 500 Oops", "{}")}});
  const Text locale = server.url("/locale");
  server.setReply("/", Reply::ok(mainDocument("M", u"", "", locale)));
  writeList({server.url("/")});
  ASSERT_TRUE(h.catalogue.loadRepositoryList());
  const Lines log = h.logLines();
  const Lines tail(log.end() - 10, log.end() - 1);
  const Lines expected =
      Lines{"repository::loadRepository() - download new version"} + download(locale, false) +
      Lines{"repository::loadRepositoryLocale(" + toUtf8(locale) + ")",
            "repository::loadRepositoryLocale() - filename: {" +
                CatalogueHarness::cacheFile(locale) + "}",
            "repository::loadRepositoryLocale() - repository file not present, load from server"} +
      download(locale, false) +
      Lines{"repository::loadRepositoryLocale() - ERROR: Could not load JSON"};
  EXPECT_EQ(tail, expected);
}

// A copy is fetched only when its local age is strictly greater than the stated age: 101 > 100
// fetches and 100 = 100 does not. A future write gives a negative age (−50), which passes 0 but
// not −51. A missing "age" counts as 0, and a missing file's age is the whole date.
TEST(Catalogue, FetchesLinkedDocumentsOnlyWhenTheirCopyIsOlderThanStated) {
  const struct {
    const char* name;
    std::int64_t written;   // seconds before the clock's date; INT64_MIN: no cache file
    const char* remoteAge;  // nullptr: no age member
    bool fetched;
  } cases[] = {
      {"older", 101, "100", true},
      {"as old", 100, "100", false},
      {"younger", 99, "100", false},
      {"written in the future", -50, "0", false},
      {"in the future, stated age smaller still", -50, "-51", true},
      {"no stated age", 5, nullptr, true},
      {"no cache file", INT64_MIN, "86400", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueHarness h;
    ScriptedServer server({{"/mods", Reply::ok(R"({"mods":[]})")}});
    const Text mods = server.url("/mods");
    std::string main = R"({"repository":{"name":"M"},"mods":{"url":")" + toUtf8(mods) + "\"";
    if (c.remoteAge) main += std::string(",\"age\":") + c.remoteAge;
    server.setReply("/", Reply::ok(main + "}}"));
    writeList({server.url("/")});
    if (c.written != INT64_MIN) {
      CatalogueHarness::cache(mods, R"({"mods":[{}]})");
      setLastWrite(CatalogueHarness::cacheFile(mods), h.clock.dateSeconds() - c.written);
    }
    ASSERT_TRUE(h.catalogue.loadRepositoryList());
    EXPECT_EQ(requestsFor(server, "/mods"), c.fetched ? 1u : 0u);
    // This mirrors how the catalogue finds the local age: with no cache file, the age is the whole
    // date.
    const std::int64_t localAge = c.written == INT64_MIN ? h.clock.dateSeconds() : c.written;
    const Lines log = h.logLines();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "repository::loadRepository() - local mods repo age: " +
                            std::to_string(localAge) +
                            ", remote mods repo age: " + (c.remoteAge ? c.remoteAge : "0")),
              log.end());
    EXPECT_EQ(
        std::count(log.begin(), log.end(), "repository::loadRepository() - download new version"),
        c.fetched ? 1 : 0);
  }
}

// Lines end at CRLF, LF or CR, and a final line ending adds no entry. An empty line in the middle
// is kept as an empty URL, and whitespace is not trimmed. A UTF-8 byte-order mark stays at the
// start as U+FEFF.
TEST(Catalogue, ReadsEveryLineOfTheListAsAUrl) {
  const struct {
    std::string bytes;
    std::vector<Text> urls;
  } cases[] = {
      {"http://a/\r\n", {u"http://a/"}},
      {"http://a/", {u"http://a/"}},
      {"http://a/\n", {u"http://a/"}},
      {"http://a/\r", {u"http://a/"}},
      {"http://a/\r\n\r\nhttp://b/", {u"http://a/", u"", u"http://b/"}},
      {"http://a/ \r\n\thttp://b/\n", {u"http://a/ ", u"\thttp://b/"}},
      {"\xEF\xBB\xBFhttp://a/", {u"\xFEFFhttp://a/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    CatalogueHarness h;
    tests::writeBytes("repositories/repositories.list", c.bytes);
    EXPECT_TRUE(h.catalogue.loadRepositoryList());
    EXPECT_EQ(h.catalogue.repositoryList(), c.urls);
  }
}

// The empty URL is handled like any other: it is named by its digest file, nothing appears between
// the parentheses, its download fails and the load still returns true.
TEST(Catalogue, LoadsAnEmptyLineAsTheEmptyUrl) {
  CatalogueHarness h;
  tests::writeBytes("repositories/repositories.list", "\r\n");
  ASSERT_TRUE(h.catalogue.loadRepositoryList());
  EXPECT_EQ(h.logLines(),
            (Lines{"repository::loadRepositoryList()", "repository::loadRepository()",
                   "repository::loadRepository() - filename: "
                   "{repositories/d41d8cd98f00b204e9800998ecf8427e.json}"} +
             download(u"", false) +
             Lines{"repository::loadRepository() - ERROR opening main repository: Cannot open file",
                   "repository::loadRepositoryList() - finished loading repositories in 0 ms"}));
}

// Each case returns false and leaves the list empty. Only the size case adds a line, stating the
// limit as 1048576 bytes.
TEST(Catalogue, LoadsNothingWithoutAUsableList) {
  const Lines entry = {"repository::loadRepositoryList()"};
  const struct {
    const char* name;
    void (*prepare)();
    Lines log;
  } cases[] = {
      {"missing", [] {}, entry},
      {"empty", [] { tests::writeBytes("repositories/repositories.list", ""); }, entry},
      {"a directory", [] { std::filesystem::create_directory("repositories/repositories.list"); },
       entry},
      {"a FIFO", [] { ::mkfifo("repositories/repositories.list", 0666); }, entry},
      // The one failure the user cannot tell from the list itself is said.
      {"larger than a list may be",
       [] {
         tests::writeBytes("repositories/repositories.list",
                           std::string(kMaxRepositoryListBytes + 1, '\n'));
       },
       entry + Lines{"repository::loadRepositoryList() - ERROR: the list "
                     "{repositories/repositories.list} is larger than 1048576 bytes and is not "
                     "read"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueHarness h;
    c.prepare();
    EXPECT_FALSE(h.catalogue.loadRepositoryList());
    EXPECT_EQ(h.logLines(), c.log);
    EXPECT_TRUE(h.catalogue.repositoryList().empty());
  }
}

// Two repositories link the same mods URL with stated ages 0 and 999999, yet only one entry
// results. The mod's url "1" is prefixed with mod_base_url "b/".
TEST(Catalogue, LoadsTheSameModsDocumentNamedByTwoRepositoriesOnce) {
  CatalogueHarness h;
  ScriptedServer server({{"/mods", Reply::ok(R"({"mod_base_url":"b/","mods":[{"url":"1"}]})")}});
  const Text mods = server.url("/mods");
  server.setReply("/a", Reply::ok(mainDocument("A", mods, "", u"", "0")));
  server.setReply("/b", Reply::ok(mainDocument("B", mods, "", u"", "999999")));
  writeList({server.url("/a"), server.url("/b")});
  ASSERT_TRUE(h.catalogue.loadRepositoryList());
  EXPECT_EQ(h.modRepositories.size(), 1u);
  ASSERT_EQ(h.modRepositories.find(mods)->mods.size(), 1u);
  EXPECT_EQ(h.modRepositories.find(mods)->mods[0].url, u"b/1");
}

}  // namespace
}  // namespace repository
