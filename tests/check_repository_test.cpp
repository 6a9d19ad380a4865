// repository-check against repositories served by the scripted server: one fixture holding an
// instance of every problem the checker knows (each found at its place), the documents that the
// client cannot read at all (each told why), and servers and files that try to break it.

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "repository/catalogue/mods_key.h"
#include "repository/platform/aes.h"
#include "repository/platform/files.h"
#include "tests/support/bitmap.h"
#include "tests/support/check_fixture.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_pki.h"
#include "tools/repository_check/document_file.h"
#include "tools/repository_check/json_report.h"
#include "tools/repository_check/repository_check.h"
#include "tools/repository_check/text_report.h"

namespace repository::check {
namespace {

using namespace std::chrono_literals;
using tests::brief;
using tests::briefs;
using tests::checkOptions;
using tests::Reply;
using tests::ScriptedServer;

// Converts the server's address for `target` to UTF-8 so it can be spliced into the JSON text that
// the server serves.
std::string address(const ScriptedServer& server, const std::string& target) {
  return toUtf8(server.url(target));
}

// The first bytes of a PNG whose header claims 20000 x 20000 pixels: a picture that would take
// 1.6 GB once decoded, in a few dozen bytes.
std::string claimedHugePng() {
  // Each piece goes through std::string(pointer, count) because the bytes hold NULs, which the
  // C-string constructor would stop at.
  std::string png = "\x89PNG\r\n\x1a\n";
  // The length and type of the IHDR chunk; the 13 bytes that follow are its data.
  png += std::string("\0\0\0\x0dIHDR", 8);
  png += std::string("\0\0\x4e\x20\0\0\x4e\x20\x08\x02\0\0\0", 13);
  png += std::string("\0\0\0\0", 4);  // the chunk's CRC, which nobody gets to
  return png;
}

// A repository whose documents hold one of everything a maintainer can get wrong.
struct FixtureRepository {
  // Starts with no replies: the documents embed addresses that hold the server's own port, so the
  // routes can only be set once the server exists.
  ScriptedServer server{std::map<std::string, Reply>{}};

  FixtureRepository() {
    const std::string thumbs = address(server, "/thumbs/");
    // Each oddity of the main document is expected in the test below: an empty name and guid,
    // "changed" given as a string, "age" 0, "enc" in capitals, and the misspelt "agee".
    server.setReply("/", Reply::ok(R"({
  "repository": {"name": "", "guid": "", "changed": "yesterday"},
  "mods": {"url": ")" + address(server, "/mods.json") +
                                   R"(", "age": 0, "enc": "AES", "agee": 60},
  "locale": {"url": ")" + address(server, "/locale.json") +
                                   R"(", "age": 3600}
})"));
    server.setReply("/locale.json",
                    Reply::ok("{\n  \"en\": {\"mods\": \"Mods\"}\n  \"de\": {}\n}"));
    // Builds a mod that has every field the checks expect, so only `members` differs between mods.
    // `members` must start with a comma, because it is appended after "url" and before the closing
    // brace.
    const auto mod = [&](int id, const std::string& members) {
      return R"({"mod_id": )" + std::to_string(id) +
             R"(, "name": "Mod", "author_name": "Ann", "version": "1.0", "changed": 100, )" +
             R"("url": "https://example.org/mods/)" + std::to_string(id) + "\"" + members + "}";
    };
    // The position in this array is the index that the expected locations name: mod_id 11 sits at
    // both [1] and [2] to make the duplicate, and [1] is the one with empty fields.
    const std::string mods[] = {
        mod(10, R"(, "thumbnail": ")" + thumbs + R"(good.bmp")"),
        R"({"mod_id": 11, "name": "", "author_name": "", "version": "", "url": "https://e.org/"})",
        mod(11, ""),
        mod(13, R"(, "thumbail": "x.png")"),
        mod(14, R"(, "views": "many")"),
        mod(15, R"(, "changed": 2000000000)"),
        R"({"mod_id": 16, "name": ")" + std::string(1500, 'n') +
            R"(", "author_name": "A", "version": "1", "url": "http://e.org/"})",
        R"({"mod_id": 17, "name": "two\nlines", "author_name": "A", "version": "1", "url": "http://e.org/"})",
        R"({"mod_id": 18, "name": "M", "author_name": "A", "version": "1", "url": "file:///etc/passwd"})",
        mod(19, R"(, "thumbnail": ")" + thumbs + R"(bad name.png")"),
        mod(20, R"(, "thumbnail": ")" + thumbs + R"(missing.png")"),
        mod(21, R"(, "thumbnail": ")" + thumbs + R"(page.png")"),
        mod(22, R"(, "thumbnail": ")" + thumbs + R"(huge.png")"),
    };
    std::string document = R"({"repo_info": {"name": "Fixture", "guid": "f1"}, "mods": [)";
    // Comparing addresses finds the first element, which gets no leading comma.
    for (const std::string& m : mods)
      document += (&m == &mods[0] ? "\n" : ",\n") + m;
    server.setReply("/mods.json", Reply::ok(document + "\n]}"));
    // A readable bitmap, so that mods[0] is the one thumbnail that passes and the thumbnail errors
    // come only from the others.
    server.setReply("/thumbs/good.bmp", Reply::ok(tests::bitmap(360, 90)));
    server.setReply("/thumbs/page.png", Reply::ok("<html><body>Not here</body></html>"));
    server.setReply("/thumbs/huge.png", Reply::ok(claimedHugePng()));
  }
};

// Checks the fixture once with thumbnails on, then looks up each expected problem by its code and
// location and tests its document and part of its message.
TEST(RepositoryCheck, FindsEveryProblemOfTheFixtureAtItsPlace) {
  FixtureRepository fixture;
  const TemporaryDirectory workspace;
  CheckOptions options = checkOptions();
  options.thumbnails = true;
  const CheckResult result = checkRepository(fixture.server.url("/"), workspace.path(), options);

  const struct {
    Code code;
    Document document;
    const char* location;
    const char* saying;  // a part of the sentence that must be there
  } cases[] = {
      {Code::MissingName, Document::Main, "repository.name", "skips it"},
      {Code::WrongKind, Document::Main, "repository.changed", "a string"},
      {Code::UnknownMember, Document::Main, "mods.agee", "did you mean \"age\"?"},
      {Code::AgeNotPositive, Document::Main, "mods.age", "every start"},
      {Code::EncNotAes, Document::Main, "mods.enc", "\"AES\""},
      {Code::IdentityDiffers, Document::Mods, "repo_info.name", "\"Fixture\""},
      {Code::IdentityDiffers, Document::Mods, "repo_info.guid", "\"f1\""},
      {Code::EmptyField, Document::Mods, "mods[1].name", "empty cell"},
      {Code::EmptyField, Document::Mods, "mods[1].author_name", "empty cell"},
      {Code::EmptyField, Document::Mods, "mods[1].version", "empty cell"},
      {Code::DuplicateModId, Document::Mods, "mods[2].mod_id",
       "mod_id 11 is the mod_id of mods[1]"},
      {Code::UnknownMember, Document::Mods, "mods[3].thumbail", "did you mean \"thumbnail\"?"},
      {Code::NoThumbnail, Document::Mods, "mods[3].thumbnail", "no picture"},
      {Code::WrongKind, Document::Mods, "mods[4].views", "a string"},
      {Code::ChangedInFuture, Document::Mods, "mods[5].changed", "2033-05-18 03:33:20 UTC"},
      {Code::CellTooLong, Document::Mods, "mods[6].name", "1500 code units"},
      {Code::LineFeedInCell, Document::Mods, "mods[7].name", "next column"},
      {Code::PageNotOpened, Document::Mods, "mods[8].url", "file:///etc/passwd"},
      {Code::UrlNotFetched, Document::Mods, "mods[9].thumbnail", "bad name.png"},
      {Code::SyntaxError, Document::Locale, "line 3, column 3", "Unexpected character"},
      {Code::DownloadFailed, Document::Thumbnail, "mods[10].thumbnail", "404"},
      {Code::NotAPicture, Document::Thumbnail, "mods[11].thumbnail", "web page"},
      {Code::PictureTooLarge, Document::Thumbnail, "mods[12].thumbnail", "20000 x 20000"},
  };
  // ASSERT_NE leaves the whole test at the first missing problem. It prints every brief found, so
  // the report shows what the checker said instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    const Finding* problem = tests::findProblem(result, c.code, c.location);
    ASSERT_NE(problem, nullptr) << testing::PrintToString(briefs(result));
    EXPECT_EQ(problem->document, c.document);
    EXPECT_NE(problem->message.find(c.saying), std::string::npos) << problem->message;
  }
  // No error beyond them (the fixture's mods add warnings of their own: most name no thumbnail).
  std::size_t errors = 0;
  // Only the cases of error severity are counted. The fixture's mods also draw warnings, so
  // comparing against every problem would not balance.
  for (const auto& c : cases)
    errors += codeInfo(c.code).severity == Severity::Error;
  EXPECT_EQ(result.problems.errors(), errors) << testing::PrintToString(briefs(result));
  // Besides the location text, the finding carries the column as a number of its own.
  EXPECT_EQ(tests::findProblem(result, Code::SyntaxError, "line 3, column 3")->column, 3);
  // All 13 entries of the mods array are counted, the duplicate mod_id 11 included.
  EXPECT_EQ(result.modCount(), 13u);
  // Five mods name a thumbnail ([0], [9], [10], [11], [12]); leaving out [9], whose address has a
  // blank, gives 4.
  EXPECT_EQ(result.thumbnailsChecked, 4u);  // the address with a blank is never fetched
}

// A repository of a main document and one more document, each served as the case says.
struct SmallRepository {
  // Declared before `mods`, because `mods` is initialised from the server's address and members
  // are initialised in declaration order.
  ScriptedServer server{std::map<std::string, Reply>{}};
  std::string mods = address(server, "/mods.json");

  // Each call makes a fresh workspace, so no check sees files left by an earlier one.
  CheckResult check(const CheckOptions& options = checkOptions()) {
    const TemporaryDirectory workspace;
    return checkRepository(server.url("/"), workspace.path(), options);
  }
  // A main document naming this server's mods document, with `enc` copied verbatim. This lets a
  // case write it in capitals, in lower case, or leave it empty.
  std::string main(const std::string& enc) const {
    return R"({"repository": {"name": "R", "guid": "g"}, "mods": {"url": ")" + mods +
           R"(", "age": 60, "enc": ")" + enc + "\"}}";
  }
};

// The smallest mods document that matches the identity that main() gives ("R", "g"), with no mods
// to report on.
const std::string kPlainMods = R"({"repo_info": {"name": "R", "guid": "g"}, "mods": []})";

TEST(RepositoryCheck, TellsWhyTheClientCannotReadADocument) {
  // A key other than modsKey(), so mods encrypted with it reach the client but cannot be
  // decrypted.
  const AesKey otherKey = *parseAesKey(std::string(64, '7'));
  const std::string broken = "{\"repo_info\": {},\r\n \"mods\": [}";
  const struct {
    const char* name;
    std::function<void(SmallRepository&)> serve;
    Code code;
    Document document;
    std::string location;
    std::string saying;
  } cases[] = {
      {"main not found",
       [](SmallRepository& r) {
         // The message must quote the status line exactly as the server sent it.
         r.server.setReply("/", Reply::withStatus("HTTP/1.1 404 Not Found", "gone"));
       },
       Code::DownloadFailed, Document::Main, "", "\"HTTP/1.1 404 Not Found\""},
      {"main an array", [](SmallRepository& r) { r.server.setReply("/", Reply::ok("[1, 2]")); },
       Code::RootNotObject, Document::Main, "", "an array"},
      {"main cut short",
       [](SmallRepository& r) {
         r.server.setReply("/", Reply::ok("{\n \"repository\": {\n  \"na"));
       },
       Code::SyntaxError, Document::Main, "line 3, column 6", "Unexpected end of input"},
      {"main naming no mods document",
       [](SmallRepository& r) {
         r.server.setReply("/", Reply::ok(R"({"repository": {"name": "R"}})"));
       },
       Code::NoModsDocument, Document::Main, "mods.url", "no mods"},
      {"plain mods marked aes",
       [&](SmallRepository& r) {
         // "aes" in lower case. The expected message quotes the value as served.
         r.server.setReply("/", Reply::ok(r.main("aes")));
         r.server.setReply("/mods.json", Reply::ok(kPlainMods));
       },
       Code::MarkedButPlain, Document::Mods, "", "mods.enc is \"aes\""},
      {"encrypted mods not marked",
       [&](SmallRepository& r) {
         r.server.setReply("/", Reply::ok(r.main("")));
         // Properly encrypted with the client's key, but the main document leaves "enc" empty.
         r.server.setReply("/mods.json", Reply::ok(*encryptEcbCts(modsKey(), kPlainMods)));
       },
       Code::EncryptedNotMarked, Document::Mods, "", "read as plain JSON"},
      {"mods encrypted with another key",
       [&](SmallRepository& r) {
         r.server.setReply("/", Reply::ok(r.main("aes")));
         r.server.setReply("/mods.json", Reply::ok(*encryptEcbCts(otherKey, kPlainMods)));
       },
       Code::NotDecrypted, Document::Mods, "", "another key"},
      {"encrypted mods whose text is broken",
       [&](SmallRepository& r) {
         r.server.setReply("/", Reply::ok(r.main("aes")));
         // The same broken text as the plain case below, found at the same place after decryption;
         // only the message's wording tells the two apart.
         r.server.setReply("/mods.json", Reply::ok(*encryptEcbCts(modsKey(), broken)));
       },
       Code::SyntaxError, Document::Mods, "line 2, column 11", "decrypted text"},
      {"plain mods whose text is broken",
       [&](SmallRepository& r) {
         r.server.setReply("/", Reply::ok(r.main("")));
         r.server.setReply("/mods.json", Reply::ok(broken));
       },
       Code::SyntaxError, Document::Mods, "line 2, column 11", "Unexpected character"},
      {"mods an array",
       [&](SmallRepository& r) {
         r.server.setReply("/", Reply::ok(r.main("")));
         r.server.setReply("/mods.json", Reply::ok("[]"));
       },
       Code::RootNotObject, Document::Mods, "", "not an object"},
  };
  // Each case gets a repository of its own, so the routes set by one case never reach another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmallRepository repository;
    c.serve(repository);
    const CheckResult result = repository.check();
    const Finding* problem = tests::findProblem(result, c.code, c.location);
    ASSERT_NE(problem, nullptr) << testing::PrintToString(briefs(result));
    EXPECT_EQ(problem->document, c.document);
    EXPECT_NE(problem->message.find(c.saying), std::string::npos) << problem->message;
    // One reason per document, not a cascade of them.
    EXPECT_EQ(result.problems.errors(), c.code == Code::NoModsDocument ? 0u : 1u)
        << testing::PrintToString(briefs(result));
  }
}

// "2026-12-13" of a moment `offset` from now.
std::string dateFromNow(std::chrono::seconds offset) {
  // Seconds since the epoch plus the offset, then split into calendar parts in UTC, so the date
  // matches one printed in UTC whatever the machine's time zone.
  const std::time_t then = std::time(nullptr) + offset.count();
  std::tm parts{};
  ::gmtime_r(&then, &parts);
  // "YYYY-MM-DD" takes 10 characters plus the terminating NUL, well within 16.
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

// Each failure of TLS, and a redirect the client does not follow, told so that a maintainer knows
// what to mend: for the documents, and for the thumbnails.
TEST(RepositoryCheck, ExplainsWhyAnHttpsAddressFails) {
  // The test authority whose certificates the options below are made to trust. Only failures built
  // on purpose remain: a stranger's authority, a self-signed certificate, bad dates or names, an
  // old protocol.
  const auto& pki = tests::testPki();
  const std::vector<std::string> loopback = {"127.0.0.1"};
  const fixtures::CertificateAuthority stranger("Nobody's authority");
  // A server with a good certificate, but limited to TLS 1.0 and 1.1.
  tests::TlsServing old = pki.goodServer();
  old.options.maxVersion = TLS1_1_VERSION;
  old.options.minVersion = TLS1_VERSION;
  // Only a status line and a blank line, sent by hand ahead of the body.
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const struct {
    const char* name;
    std::optional<tests::TlsServing> serving;  // none: plain HTTP
    std::string saying;
    // Any case that names no reply of its own answers every request with "{}".
    Reply reply = Reply::ok("{}");
  } cases[] = {
      {"expired", tests::TestPki::serverWith(pki.intermediate().issue(loopback, {-48h, -24h})),
       "the certificate of 127.0.0.1 expired on " + dateFromNow(-24h) + ": renew it"},
      {"not yet valid", tests::TestPki::serverWith(pki.intermediate().issue(loopback, {24h, 48h})),
       "the certificate of 127.0.0.1 is not valid before " + dateFromNow(24h)},
      {"another host",
       tests::TestPki::serverWith(pki.intermediate().issue({"example.com", "www.example.com"})),
       "the certificate of 127.0.0.1 names \"example.com\" and \"www.example.com\", not "
       "127.0.0.1: list an address it names"},
      {"self-signed", tests::TestPki::serverWith(fixtures::selfSigned(loopback)),
       "the certificate of 127.0.0.1 signs itself, and nothing the system trusts issued it"},
      {"an unknown authority", tests::TestPki::serverWith(stranger.issue(loopback)),
       "nothing the system trusts issued the certificate of 127.0.0.1 (its issuer is "
       "\"Nobody's authority\")"},
      {"no intermediate",
       tests::TestPki::serverWith(pki.intermediate().issueWithoutChain(loopback)),
       "(its issuer is \"Repository Test intermediate\"): use one from an authority that clients "
       "trust, and have the server send the intermediate certificates with it"},
      {"TLS 1.1", old, "127.0.0.1 offers nothing newer than TLS 1.1"},
      {"plain HTTP", std::nullopt, "127.0.0.1 answered in plain HTTP on port "},
      {"cut without close_notify", pki.goodServer(), "ended without TLS close_notify",
       Reply().send(ok + "\r\n{}").closeWithoutNotify()},
  };
  CheckOptions options = checkOptions();
  // Both clients are made to trust the test authority, so a good server passes and each case fails
  // only for its own reason.
  options.documentHttp = pki.trusting(options.documentHttp);
  options.thumbnailHttp = pki.trusting(options.thumbnailHttp);
  options.thumbnails = true;
  // Each failure is checked twice: once as the address of the main document, then as a thumbnail
  // named by a repository whose server is itself good.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScriptedServer> failing;
    if (c.serving)
      failing.emplace(c.reply, *c.serving);
    else
      failing.emplace(c.reply);
    const Text failingUrl = u"https://127.0.0.1:" + toText(failing->port()) + u"/";
    const TemporaryDirectory workspace;
    const CheckResult main = checkRepository(failingUrl, workspace.path(), options);
    const Finding* problem = tests::findProblem(main, Code::DownloadFailed, "");
    ASSERT_NE(problem, nullptr) << testing::PrintToString(briefs(main));
    EXPECT_NE(problem->message.find(c.saying), std::string::npos) << problem->message;

    // A good TLS server whose mods document points one thumbnail at the failing server. The same
    // workspace is reused, and the thumbnail's problem must carry the same explanation.
    ScriptedServer repository(std::map<std::string, Reply>{}, pki.goodServer());
    repository.setReply("/", Reply::ok(R"({"repository": {"name": "R", "guid": "g"},
        "mods": {"url": ")" + address(repository, "/mods.json") +
                                       R"("}})"));
    repository.setReply("/mods.json", Reply::ok(R"({"mods": [{"mod_id": 1, "thumbnail": ")" +
                                                toUtf8(failingUrl) + R"(t.png"}]})"));
    const CheckResult thumbnail = checkRepository(repository.url("/"), workspace.path(), options);
    problem = tests::findProblem(thumbnail, Code::DownloadFailed, "mods[0].thumbnail");
    ASSERT_NE(problem, nullptr) << testing::PrintToString(briefs(thumbnail));
    EXPECT_NE(problem->message.find(c.saying), std::string::npos) << problem->message;
  }
}

// As the client does: the main document first, then the documents it names side by side.
TEST(RepositoryCheck, FetchesTheMainDocumentThenTheOthersSideBySide) {
  // Shared with the server, which records how many connections were open at once.
  const auto count = std::make_shared<tests::ConnectionCount>();
  SmallRepository repository;
  repository.server.setReply(
      "/", Reply::ok(R"({"repository": {"name": "R", "guid": "g"}, "mods": {"url": ")" +
                     repository.mods + R"("}, "locale": {"url": ")" +
                     address(repository.server, "/locale.json") + R"("}})"));
  repository.server.setReply("/mods.json", Reply::ok(kPlainMods));
  repository.server.setReply("/locale.json", Reply::ok("{}"));
  // The server answers what has come in once nothing more comes for a while.
  repository.server.answerInReverse(150ms, count);
  CheckOptions options = checkOptions();
  // Held-back answers come after the 150 ms pause, so the wait for first data is raised to stay
  // clear of it.
  options.documentHttp.firstDataTimeout = 5s;
  const CheckResult result = repository.check(options);
  EXPECT_EQ(result.problems.errors(), 0u) << testing::PrintToString(briefs(result));
  // Two open at once: mods and locale together. The main document was on its own, since the other
  // addresses come from it.
  EXPECT_EQ(count->mostAtOnce(), 2);
  const auto requests = repository.server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // Only the first request's target is pinned. The other two may come in either order.
  EXPECT_EQ(requests[0].target, "/");
}

TEST(RepositoryCheck, PointsAtTheAddressThatARedirectNames) {
  const struct {
    const char* status;
    std::string location;
    std::string saying;
  } cases[] = {
      {"HTTP/1.1 301 Moved Permanently", "https://repository.example/",
       "points to \"https://repository.example/\", which the client does not follow: list the "
       "https:// address"},
      {"HTTP/1.1 308 Permanent Redirect", "https://repository.example/x",
       "list the https:// address"},
      {"HTTP/1.1 301 Moved Permanently", "http://elsewhere.example/",
       "points to \"http://elsewhere.example/\", which the client does not follow: list that "
       "address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    // The same reply for every target: a redirect with a Location header and an empty body.
    ScriptedServer server(Reply().send(std::string(c.status) + "\r\nLocation: " + c.location +
                                       "\r\nContent-Length: 0\r\n\r\n"));
    const TemporaryDirectory workspace;
    const CheckResult result = checkRepository(server.url("/"), workspace.path(), checkOptions());
    const Finding* problem = tests::findProblem(result, Code::DownloadFailed, "");
    ASSERT_NE(problem, nullptr) << testing::PrintToString(briefs(result));
    EXPECT_NE(problem->message.find(c.saying), std::string::npos) << problem->message;
  }
}

// Whatever a server sends, the check reports it and goes on, within the client's own waits and
// limits (the tests shorten both).
TEST(RepositoryCheck, ReportsHostileServersAndDocumentsAndGoesOn) {
  // One valid array, nested a million levels deep; it must be reported as mods[0] of the wrong
  // kind, and the checker must go on.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  const struct {
    const char* name;
    std::string target;  // served as the case says; the other documents are good
    Reply reply;
    Code code;
    std::string location;
    std::string saying;
  } cases[] = {
      {"a head of 100 KiB", "/mods.json",
       Reply().send("HTTP/1.1 200 OK\r\nX-Padding: " + std::string(100 << 10, 'x') + "\r\n\r\n{}"),
       Code::DownloadFailed, "", "malformed"},
      {"a body past the limit", "/mods.json",
       Reply().send("HTTP/1.1 200 OK\r\n\r\n" + std::string(3 << 20, ' ')), Code::DownloadFailed,
       "", "larger than the client's limit of 2 MiB"},
      {"a body cut short", "/mods.json",
       Reply().send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{").reset(),
       Code::DownloadFailed, "", "ended before the body was complete"},
      {"an answer that never comes", "/mods.json", Reply().holdOpen(), Code::DownloadFailed, "",
       "said nothing within 300 ms"},
      {"a million brackets deep", "/mods.json",
       Reply::ok(R"({"repo_info": {"name": "R", "guid": "g"}, "mods": [)" + deep + "]}"),
       Code::WrongKind, "mods[0]", "an array"},
      {"a million brackets that never close", "/mods.json",
       Reply::ok(R"({"mods": )" + std::string(1'000'000, '[')), Code::SyntaxError,
       "line 1, column 1000010", "Unexpected end of input"},
      {"a picture claiming 20000 x 20000 pixels", "/thumb.png", Reply::ok(claimedHugePng()),
       Code::PictureTooLarge, "mods[0].thumbnail", "20000 x 20000"},
      {"a thumbnail past its limit", "/thumb.png",
       Reply().send("HTTP/1.1 200 OK\r\nContent-Length: 99999999\r\n\r\n"), Code::DownloadFailed,
       "mods[0].thumbnail", "larger than the client's limit of 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmallRepository repository;
    repository.server.setReply("/", Reply::ok(repository.main("")));
    repository.server.setReply(
        "/mods.json", Reply::ok(R"({"repo_info": {"name": "R", "guid": "g"}, "mods": [{"mod_id": 1,
            "name": "M", "author_name": "A", "version": "1", "url": "http://e.org/",
            "thumbnail": ")" + address(repository.server, "/thumb.png") +
                                "\"}]}"));
    repository.server.setReply("/thumb.png", Reply::ok(tests::bitmap(2, 2)));
    repository.server.setReply(c.target, c.reply);
    CheckOptions options = checkOptions();
    options.thumbnails = true;
    options.documentHttp.maxBodyBytes = 2 << 20;
    options.thumbnailHttp.maxBodyBytes = 1 << 20;
    const CheckResult result = repository.check(options);
    const Finding* problem = tests::findProblem(result, c.code, c.location);
    ASSERT_NE(problem, nullptr) << testing::PrintToString(briefs(result));
    EXPECT_NE(problem->message.find(c.saying), std::string::npos) << problem->message;
  }
}

// A repository that names many thumbnails that never answer holds the check no longer than the
// thumbnails' time limit: those left when it runs out are counted as not checked, and said so.
TEST(RepositoryCheck, EndsTheThumbnailsWhenTheirTimeRunsOut) {
  constexpr int kThumbnails = 40;
  // One server that holds every connection open without answering, for all 40 thumbnails.
  ScriptedServer silent(Reply().holdOpen());
  SmallRepository repository;
  repository.server.setReply("/", Reply::ok(repository.main("")));
  std::string mods = R"({"repo_info": {"name": "R", "guid": "g"}, "mods": [)";
  for (int i = 0; i < kThumbnails; ++i)
    mods += std::string(i ? "," : "") + R"({"mod_id": )" + std::to_string(i) +
            R"(, "name": "M", "author_name": "A", "version": "1", "url": "http://e.org/",
             "thumbnail": ")" +
            address(silent, "/t" + std::to_string(i) + ".png") + "\"}";
  repository.server.setReply("/mods.json", Reply::ok(mods + "]}"));
  CheckOptions options = checkOptions();
  options.thumbnails = true;
  options.jobs = 2;
  options.thumbnailTimeLimit = 1s;  // each silent one costs 300 ms: 6 s for all at 2 jobs

  const auto begin = std::chrono::steady_clock::now();
  const CheckResult result = repository.check(options);
  const auto took = std::chrono::steady_clock::now() - begin;

  // Well under the 6 s that checking them all would take, with room above the 1 s limit for the
  // documents and for the fetches under way when time runs out.
  EXPECT_LT(took, 3s);
  EXPECT_GT(result.thumbnailsNotChecked, 0u);
  // Every thumbnail is counted exactly once, either as checked or as not checked in time.
  EXPECT_EQ(result.thumbnailsChecked + result.thumbnailsNotChecked, std::size_t{kThumbnails});
  // Those checked were checked in full: each failed on its own silence.
  EXPECT_EQ(result.problems.errors(), result.thumbnailsChecked)
      << testing::PrintToString(briefs(result));
  // The mods have every field and a thumbnail, so each finding here must be a thumbnail's silence
  // and nothing else.
  for (const Finding& problem : result.problems.list())
    EXPECT_NE(problem.message.find("said nothing within 300 ms"), std::string::npos)
        << problem.message;
  // Those not checked must be marked out of time one by one in the result, not only counted in the
  // total.
  std::size_t outOfTime = 0;
  for (const Thumbnail& thumbnail : result.thumbnails.thumbnails)
    outOfTime += thumbnail.outcome == Thumbnail::Outcome::OutOfTime;
  EXPECT_EQ(outOfTime, result.thumbnailsNotChecked);

  const std::string notChecked = std::to_string(result.thumbnailsNotChecked);
  const std::string text = formatTextReport(result);
  // The text report must give the count three times: in the counts line, in a sentence that names
  // the --timeout option, and in the summary.
  for (const std::string& said : {
           ", " + std::to_string(result.thumbnailsChecked) + " fetched, " + notChecked +
               " not checked in time\n",
           "\n" + notChecked +
               " thumbnails were not checked: the time for the thumbnails (--timeout) ran out "
               "first.\n",
           " thumbnails checked, " + notChecked + " not checked in time\n",
       })
    EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
  // The JSON report carries the same count as a member.
  EXPECT_NE(formatJsonReport(result).find("\"thumbnailsNotChecked\": " + notChecked),
            std::string::npos);
}

// One file on disk, its kind told by its content or by the caller.
TEST(DocumentFileCheck, TellsTheKindByContentAndChecksItAsTheClientWould) {
  // The member "tumbnail" is misspelt, so each reading of this document as mods can be told apart
  // by its one warning.
  const std::string mods =
      R"({"repo_info": {"name": "R"}, "mods": [{"mod_id": 1, "name": "M", "author_name": "A",
          "version": "1", "url": "http://e.org/", "thumbnail": "http://e.org/t.png",
          "tumbnail": "x"}]})";
  const struct {
    const char* name;
    std::string content;
    DocumentKind kind;
    Document told;
    bool encrypted;
    // Briefs read "severity document location [code]", in the order they were found.
    std::vector<std::string> problems;
  } cases[] = {
      {"main",
       R"({"repository": {"name": "R"}, "mods": {"url": "http://e.org/m", "age": 5}})",
       DocumentKind::Detect,
       Document::Main,
       false,
       {}},
      {"main with a typo",
       R"({"repositroy": {"name": "R"}})",
       DocumentKind::Detect,
       Document::Main,
       false,
       {"warning main repositroy [unknown-member]", "error main repository.name [missing-name]",
        "warning main mods.url [no-mods-document]"}},
      {"mods",
       mods,
       DocumentKind::Detect,
       Document::Mods,
       false,
       {"warning mods mods[0].tumbnail [unknown-member]"}},
      {"encrypted mods",
       *encryptEcbCts(modsKey(), mods),
       DocumentKind::Detect,
       Document::Mods,
       true,
       {"warning mods mods[0].tumbnail [unknown-member]"}},
      {"locale", R"({"en": {"mods": "Mods"}})", DocumentKind::Detect, Document::Locale, false, {}},
      {"broken mods",
       "{\"mods\": [1,]}",
       DocumentKind::Detect,
       Document::Mods,
       false,
       {"error mods line 1, column 13 [syntax-error]"}},
      {"encrypted mods read as plain",
       *encryptEcbCts(modsKey(), mods),
       DocumentKind::Mods,
       Document::Mods,
       false,
       {"error mods  [encrypted-not-marked]"}},
      {"mods read as a locale", mods, DocumentKind::Locale, Document::Locale, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TemporaryDirectory workspace;
    const Text file = fromUtf8((workspace.path() / "document.json").string());
    // The content is written to a real file so the check reads it from disk, as it would any file
    // it is given.
    ASSERT_TRUE(replaceFile(file, c.content));
    const CheckResult result = checkDocumentFile(file, c.kind, workspace.path(), checkOptions());
    // A single file gives a single document, whether its kind was detected or told.
    ASSERT_EQ(result.documents.size(), 1u);
    EXPECT_EQ(result.documents[0].document, c.told);
    EXPECT_EQ(result.documents[0].encrypted, c.encrypted);
    EXPECT_EQ(briefs(result), c.problems);
  }
}

}  // namespace
}  // namespace repository::check
