/*
 * Tests loadRepositoryMods through CatalogueHarness, which writes a cache file for a URL, holds
 * the log and exposes the map of repositories. A load reads the cache file, or downloads it when
 * absent, and decrypts it when the marker is exactly "aes". It then parses the document as an
 * object, sorts mods newest first by "changed", prefixes the base addresses, joins the tags and
 * logs each step. A failing load leaves the entry of the last good read untouched. The tests also
 * cover the size limits and every kind of mapping failure.
 */
#include "repository/catalogue/mods_loader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "repository/catalogue/mods_key.h"
#include "tests/fakes/failing_memory.h"
#include "tests/support/catalogue_harness.h"
#include "tests/support/scripted_server.h"

namespace repository {
namespace {

using tests::CatalogueHarness;
using Lines = std::vector<std::string>;

// Each test that uses kUrl writes its cache file first, so the loader reads from disk.
const Text kUrl = u"http://127.0.0.1:1/mods.json";

// Copies each mod's name in stored order.
std::vector<Text> names(const repo_mods& mods) {
  std::vector<Text> result;
  for (const mod& m : mods.mods)
    result.push_back(m.name.text());
  return result;
}

std::string encrypt(std::string_view plaintext) {
  // The result is dereferenced without a check, so an encryption failure here would not be
  // reported.
  return *encryptEcbCts(modsKey(), plaintext);
}

TEST(ModsLoader, SortsNewestFirstAndKeepsTheDocumentOrderOfEqualTimes) {
  const struct {
    const char* mods;
    std::vector<Text> order;
  } cases[] = {
      {R"([{"name":"five","changed":5},{"name":"nine","changed":9}])", {u"nine", u"five"}},
      {R"([{"name":"a","changed":3},{"name":"b","changed":3},{"name":"c","changed":3}])",
       {u"a", u"b", u"c"}},
      {R"([{"name":"minus","changed":-1},{"name":"zero"}])", {u"zero", u"minus"}},
      {R"([{"name":"x","changed":1},{"name":"y","changed":2},{"name":"z","changed":1},
           {"name":"w","changed":2}])",
       {u"y", u"w", u"x", u"z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mods);
    CatalogueHarness h;
    h.cache(kUrl, std::string("{\"mods\":") + c.mods + "}");
    ASSERT_TRUE(h.mods.loadRepositoryMods(kUrl, u""));
    EXPECT_EQ(names(*h.modRepositories.find(kUrl)), c.order);
  }
}

TEST(ModsLoader, PrefixesAddressesAndJoinsTagsOncePerRead) {
  CatalogueHarness h;
  // Bases are joined by plain concatenation, even onto an absolute address, and a missing address
  // gives the base alone. Tags are joined with ", ", replacing any tags_string from the document,
  // so three empty tags give ", , ".
  h.cache(kUrl, R"({"mod_base_url":"http://m/","thumbnail_base_url":"http://t/",
    "file_base_url":"http://f/","mods":[
      {"name":"full","url":"12","thumbnail":"12.png","tags":["a","b"],"tags_string":"stale",
       "files":[{"url":"1.zip"},{"url":"2.zip"}]},
      {"name":"bare","tags":[]},
      {"name":"empty tags","tags":["","",""],"url":"http://elsewhere/"}]})");
  // The second read gives the same results, so prefixes are not applied twice, and the map still
  // holds one entry.
  for (int read = 0; read < 2; ++read) {  // a second read starts from the document again
    ASSERT_TRUE(h.mods.loadRepositoryMods(kUrl, u""));
    const auto& mods = h.modRepositories.find(kUrl)->mods;
    ASSERT_EQ(mods.size(), 3u);
    EXPECT_EQ(mods[0].url, u"http://m/12");
    EXPECT_EQ(mods[0].thumbnail, u"http://t/12.png");
    EXPECT_EQ(mods[0].files[0].url, u"http://f/1.zip");
    EXPECT_EQ(mods[0].files[1].url, u"http://f/2.zip");
    EXPECT_EQ(mods[0].tags_string, u"a, b");
    EXPECT_EQ(mods[1].url, u"http://m/");
    EXPECT_EQ(mods[1].thumbnail, u"http://t/");
    EXPECT_EQ(mods[1].tags_string, u"");
    EXPECT_EQ(mods[2].url, u"http://m/http://elsewhere/");
    EXPECT_EQ(mods[2].tags_string, u", , ");
  }
  EXPECT_EQ(h.modRepositories.size(), 1u);

  // Without base members, addresses are kept as written, and a single tag has no separator.
  h.cache(kUrl, R"({"mods":[{"url":"12","thumbnail":"t","files":[{"url":"f"}],"tags":["x"]}]})");
  ASSERT_TRUE(h.mods.loadRepositoryMods(kUrl, u""));
  const mod& plain = h.modRepositories.find(kUrl)->mods[0];
  EXPECT_EQ(plain.url, u"12");
  EXPECT_EQ(plain.thumbnail, u"t");
  EXPECT_EQ(plain.files[0].url, u"f");
  EXPECT_EQ(plain.tags_string, u"x");
}

TEST(ModsLoader, LogsEachOutcome) {
  const std::string file = CatalogueHarness::cacheFile(kUrl);
  const struct {
    const char* name;
    const char* document;  // nullptr: no cache file
    const char16_t* enc;
    bool loaded;
    Lines log;
  } cases[] = {
      {"plain",
       R"({"mods":[{},{}]})",
       u"",
       true,
       {"repository::loadRepositoryMods(http://127.0.0.1:1/mods.json, ) - filename: {" + file + "}",
        "repository::loadRepositoryMods() - 2 mods in repository"}},
      {"no mods member",
       R"({"name":"x"})",
       u"AES",
       true,
       {"repository::loadRepositoryMods(http://127.0.0.1:1/mods.json, AES) - filename: {" + file +
            "}",
        "repository::loadRepositoryMods() - 0 mods in repository"}},
      {"array root",
       R"([{"mods":[]}])",
       u"aes ",
       false,
       {"repository::loadRepositoryMods(http://127.0.0.1:1/mods.json, aes ) - filename: {" + file +
            "}",
        "repository::loadRepositoryMods() - ERROR: mods repository should be of type JSON "
        "object"}},
      {"not JSON",
       "<html>",
       u"",
       false,
       {"repository::loadRepositoryMods(http://127.0.0.1:1/mods.json, ) - filename: {" + file + "}",
        "repository::loadRepositoryMods() - ERROR: could not parse JSON"}},
      {"empty file",
       "",
       u"",
       false,
       {"repository::loadRepositoryMods(http://127.0.0.1:1/mods.json, ) - filename: {" + file + "}",
        "repository::loadRepositoryMods() - ERROR: could not parse JSON"}},
      {"plain JSON marked aes",
       R"({"mods":[{"name":"looks plain"}]})",
       u"aes",
       false,
       {"repository::loadRepositoryMods(http://127.0.0.1:1/mods.json, aes) - filename: {" + file +
            "}",
        "repository::loadRepositoryMods() - using AES decryption",
        "repository::loadRepositoryMods() - ERROR: could not parse JSON"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueHarness h;
    h.cache(kUrl, c.document);
    EXPECT_EQ(h.mods.loadRepositoryMods(kUrl, c.enc), c.loaded);
    EXPECT_EQ(h.logLines(), c.log);
    // An entry is stored only on success.
    EXPECT_EQ(h.modRepositories.size(), c.loaded ? 1u : 0u);
  }
}

TEST(ModsLoader, DownloadsOnlyWhenThereIsNoCacheFile) {
  const std::string document = R"({"mods":[{"name":"fetched"}]})";
  tests::ScriptedServer server(tests::Reply::ok(document));
  CatalogueHarness h;
  const Text url = server.url("/mods.json");
  const std::string file = CatalogueHarness::cacheFile(url);
  // The cache file is missing, so the document is downloaded and written to it first.
  ASSERT_TRUE(h.mods.loadRepositoryMods(url, u""));
  EXPECT_EQ(
      h.logLines(),
      (Lines{"repository::loadRepositoryMods(" + toUtf8(url) + ", ) - filename: {" + file + "}",
             "repository::loadRepositoryMods() - repository file not present, load from server",
             "repository::updateRepository(" + toUtf8(url) + ")",
             "repository::updateRepository() - download successfull (0 ms)",
             "repository::loadRepositoryMods() - 1 mods in repository"}));
  ASSERT_TRUE(h.mods.loadRepositoryMods(url, u""));
  // The second load reads the file saved by the first, so the server saw one request.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(ModsLoader, ReportsAMissingCacheFileWhoseDownloadFails) {
  tests::RefusingPort refusing;
  // With "aes" the failure is that the missing file cannot be read. Without it, the failure is a
  // parse error.
  for (const char16_t* enc : {u"", u"aes"}) {
    SCOPED_TRACE(toUtf8(enc));
    CatalogueHarness h;
    const Text url = u"http://127.0.0.1:" + toText(refusing.port()) + u"/mods";
    Lines expected = {
        "repository::loadRepositoryMods(" + toUtf8(url) + ", " + toUtf8(enc) + ") - filename: {" +
            CatalogueHarness::cacheFile(url) + "}",
        "repository::loadRepositoryMods() - repository file not present, load from server",
        "repository::updateRepository(" + toUtf8(url) + ")",
        "repository::updateRepository() - ERROR: failed to download repository"};
    if (enc == Text(u"aes")) {
      expected.push_back("repository::loadRepositoryMods() - using AES decryption");
      expected.push_back("repository::loadRepositoryMods() - ERROR: cannot read file");
    } else {
      expected.push_back("repository::loadRepositoryMods() - ERROR: could not parse JSON");
    }
    EXPECT_FALSE(h.mods.loadRepositoryMods(url, enc));
    EXPECT_EQ(h.logLines(), expected);
  }
}

TEST(ModsLoader, ReadsEncryptedDocumentsOfEveryLength) {
  const std::string document = R"({"mods":[{"name":"secret","changed":1}]})";
  const struct {
    const char* name;
    std::string file;
    bool loaded;
  } cases[] = {
      {"zero-padded to whole blocks", encrypt(document + std::string(48 - document.size(), '\0')),
       true},
      {"stolen tail", encrypt(document), true},
      {"whitespace after the document", encrypt(document + " \r\n\t"), true},
      {"a 37-byte document", encrypt(R"({"mods":[{"name":"thirty-seven by"}]})"), true},
      {"an empty file", "", false},
      {"fifteen bytes", std::string(15, 'x'), false},
      {"padding bytes of another scheme", encrypt(document + std::string(7, '\x07')), false},
      {"another key", *encryptEcbCts(*parseAesKey(std::string(64, '1')), document), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueHarness h;
    h.cache(kUrl, c.file);
    EXPECT_EQ(h.mods.loadRepositoryMods(kUrl, u"aes"), c.loaded);
    const Lines log = h.logLines();
    // Every case logs three lines: the file name, the decryption and the outcome.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "repository::loadRepositoryMods() - using AES decryption");
    EXPECT_EQ(log[2], c.loaded ? "repository::loadRepositoryMods() - 1 mods in repository"
                               : "repository::loadRepositoryMods() - ERROR: could not parse JSON");
  }
  // "AES" is not the marker: the encrypted bytes are read as plain JSON.
  CatalogueHarness h;
  h.cache(kUrl, encrypt(document));
  EXPECT_FALSE(h.mods.loadRepositoryMods(kUrl, u"AES"));
  // The plaintext never reaches the disk.
  ASSERT_TRUE(h.mods.loadRepositoryMods(kUrl, u"aes"));
  // After the "aes" load, no regular file under the working directory contains the decrypted name.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(tests::readBytes(entry.path()).find("secret"), std::string::npos) << entry.path();
  }
}

TEST(ModsLoader, CompletesAddressesWithBasesThatComeAfterTheMods) {
  CatalogueHarness h;
  // Base members are read after the mods, wherever they stand. Of the two "mod_base_url" members
  // the last wins. The file entry 7, which is not an object, still gives a file whose address is
  // the base alone.
  h.cache(kUrl, R"({"mods":[{"url":"12","thumbnail":"12.png","files":[{"url":"1.zip"},7]},{}],
    "mod_base_url":"http://m/","thumbnail_base_url":"http://t/","file_base_url":"http://f/",
    "mod_base_url":"http://mods/"})");
  ASSERT_TRUE(h.mods.loadRepositoryMods(kUrl, u""));
  const auto& mods = h.modRepositories.find(kUrl)->mods;
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_EQ(mods[0].url, u"http://mods/12");
  EXPECT_EQ(mods[0].thumbnail, u"http://t/12.png");
  ASSERT_EQ(mods[0].files.size(), 2u);
  EXPECT_EQ(mods[0].files[0].url, u"http://f/1.zip");
  EXPECT_EQ(mods[0].files[1].url, u"http://f/");
  EXPECT_EQ(mods[1].url, u"http://mods/");
  EXPECT_EQ(mods[1].thumbnail, u"http://t/");
}

// What one document may take is bounded: a file over the limit is not read, and records that
// would need more than the budget fail the document before the memory is taken, leaving the
// records of the last good read in place.
TEST(ModsLoader, RefusesADocumentThatWouldPassItsLimits) {
  // emptyMods is 60010 bytes, under the 200000-byte file limit, so it is the records that pass the
  // 1 MiB budget. The 300002-byte files exceed the file limit: plain input then fails to parse,
  // and encrypted input cannot be read.
  CatalogueHarness h(JsonReader::Limits{.maxFileBytes = 200'000, .memoryBudget = 1 << 20});
  h.cache(kUrl, R"({"mods":[{"name":"kept"}]})");
  ASSERT_TRUE(h.mods.loadRepositoryMods(kUrl, u""));
  std::string emptyMods = "{\"mods\":[{}";
  for (int i = 1; i < 20'000; ++i)
    emptyMods += ",{}";
  emptyMods += "]}";
  const std::string file = CatalogueHarness::cacheFile(kUrl);
  const struct {
    const char* name;
    std::string bytes;
    const char16_t* enc;
    std::vector<std::string> log;
  } cases[] = {
      {"records over the budget (60 KB of empty mods)",
       emptyMods,
       u"",
       {"repository::loadRepositoryMods(http://127.0.0.1:1/mods.json, ) - filename: {" + file + "}",
        "repository::loadRepositoryMods() - ERROR: could not parse JSON"}},
      {"a file over the limit",
       std::string(300'000, ' ') + "{}",
       u"",
       {"repository::loadRepositoryMods(http://127.0.0.1:1/mods.json, ) - filename: {" + file + "}",
        "repository::loadRepositoryMods() - ERROR: could not parse JSON"}},
      {"an encrypted file over the limit",
       std::string(300'000, ' '),
       u"aes",
       {"repository::loadRepositoryMods(http://127.0.0.1:1/mods.json, aes) - filename: {" + file +
            "}",
        "repository::loadRepositoryMods() - using AES decryption",
        "repository::loadRepositoryMods() - ERROR: cannot read file"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.cache(kUrl, c.bytes);
    // Only the lines of this case are compared.
    h.clearLog();
    EXPECT_FALSE(h.mods.loadRepositoryMods(kUrl, c.enc));
    EXPECT_EQ(h.logLines(), c.log);
    // The entry from the first read survives each failure.
    EXPECT_EQ(names(*h.modRepositories.find(kUrl)), std::vector<Text>{u"kept"});
  }
}

TEST(ModsLoader, KeepsTheEarlierEntryWhenARereadFails) {
  CatalogueHarness h;
  h.cache(kUrl, R"({"mods":[{"name":"kept"}]})");
  ASSERT_TRUE(h.mods.loadRepositoryMods(kUrl, u""));
  const repo_mods* entry = h.modRepositories.find(kUrl);
  // A non-object root, a cut-short object and an empty file each fail, and the same entry keeps
  // its old content.
  for (const char* broken : {"[]", "{", ""}) {
    h.cache(kUrl, broken);
    EXPECT_FALSE(h.mods.loadRepositoryMods(kUrl, u""));
    EXPECT_EQ(h.modRepositories.find(kUrl), entry);
    EXPECT_EQ(names(*entry), std::vector<Text>{u"kept"});
  }
  h.cache(kUrl, R"({"mods":[{"name":"second"},{"name":"read"}]})");
  ASSERT_TRUE(h.mods.loadRepositoryMods(kUrl, u""));
  // A successful reread replaces the content in the same entry.
  EXPECT_EQ(names(*entry), (std::vector<Text>{u"second", u"read"}));
}

// Wherever a mapping of memory fails (the input of the file, a block of the records, a growing
// list), the read fails as one that runs out of memory, and the records of the last good read
// stay. Main documents say it in the log.
TEST(ModsLoader, RunsOutOfMemoryWhereverAMappingFailsAndKeepsTheLastGoodRead) {
  const struct {
    const char* name;
    MappingUse use;
  } cases[] = {{"the file's input", MappingUse::FileInput},
               {"a block of records", MappingUse::ArenaBlock},
               {"a growing list", MappingUse::GrowingArray}};
  const Text main = u"http://127.0.0.1:1/";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatalogueHarness h;
    h.cache(kUrl, R"({"mods":[{"name":"kept","tags":["a","b"]}]})");
    ASSERT_TRUE(h.mods.loadRepositoryMods(kUrl, u""));
    h.cache(kUrl, R"({"mods":[{"name":"new","tags":["c"]}]})");
    h.cache(main, R"({"repository":{"name":"R"}})");
    h.clearLog();
    {
      // While failing is in scope, mappings of the chosen use are refused, and refused counts how
      // many were refused.
      tests::FailingMemory failing(c.use);
      EXPECT_FALSE(h.mods.loadRepositoryMods(kUrl, u""));
      // The loader's reader reports the refusal as running out of memory.
      EXPECT_EQ(h.module.json().jsonErrorText(), u"Out of memory");
      if (c.use != MappingUse::GrowingArray) {
        h.catalogue.loadRepository(main);  // a main document grows no list
        const Lines log = h.logLines();
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "repository::loadRepository() - ERROR opening main repository: Out of "
                            "memory"),
                  log.end());
      }
      // At least one mapping must really have been refused, or the case would pass without testing
      // anything.
      EXPECT_GT(failing.refused, 0);
    }
    // Once the failing scope ends, the records of the first good read are still in place.
    EXPECT_EQ(names(*h.modRepositories.find(kUrl)), std::vector<Text>{u"kept"});
  }
}

}  // namespace
}  // namespace repository
