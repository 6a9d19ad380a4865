#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "repository/platform/http.h"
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

std::vector<std::string> directoryEntries() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ascii(const Text& text) {
  return toUtf8(text);
}

TEST(HttpUrl, SplitsHostPortAndPathAndBuildsTheExactRequest) {
  const struct {
    const char16_t* url;
    std::string request;
  } cases[] = {
      {u"http://example.com/index.json",
       "GET /index.json HTTP/1.1\r\nAccept: */*\r\nHost: example.com\r\nConnection: close\r\n\r\n"},
      {u"http://example.com:8080/a?b=1",
       "GET /a?b=1 HTTP/1.1\r\nAccept: */*\r\nHost: example.com:8080\r\nConnection: close\r\n\r\n"},
      {u"http://example.com:80/a?b=1",
       "GET /a?b=1 HTTP/1.1\r\nAccept: */*\r\nHost: example.com\r\nConnection: close\r\n\r\n"},
      {u"http://example.com",
       "GET / HTTP/1.1\r\nAccept: */*\r\nHost: example.com\r\nConnection: close\r\n\r\n"},
      {u"http://example.com/",
       "GET / HTTP/1.1\r\nAccept: */*\r\nHost: example.com\r\nConnection: close\r\n\r\n"},
      {u"http://example.com:81",
       "GET / HTTP/1.1\r\nAccept: */*\r\nHost: example.com:81\r\nConnection: close\r\n\r\n"},
      {u"https://user:secret@Example.COM:8080/x/%41#top",
       "GET /x/%41#top HTTP/1.1\r\nAccept: */*\r\nHost: Example.COM:8080\r\nConnection: "
       "close\r\n\r\n"},
      {u"http://example.com/mail@host/x",
       "GET /mail@host/x HTTP/1.1\r\nAccept: */*\r\nHost: example.com\r\nConnection: "
       "close\r\n\r\n"},
      {u"ftp://example.com:/x",
       "GET /x HTTP/1.1\r\nAccept: */*\r\nHost: example.com\r\nConnection: close\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ascii(c.url));
    EXPECT_TRUE(isFetchedUrl(c.url));
    const auto target = splitHttpUrl(c.url);
    ASSERT_TRUE(target);
    EXPECT_EQ(httpRequest(*target), c.request);
  }
}

TEST(HttpUrl, RefusesUrlsThatAreNotFetched) {
  const Text cases[] = {
      u"",
      u"example.com/index.json",
      u"http:/example.com/",
      u"http:///path",
      u"http://user@/path",
      u"http://example.com:http/",
      u"http://example.com:0/",
      u"http://example.com:65536/",
      u"http://example.com:-1/",
      u"http://example.com/a b",
      u"http://example.com/a\r\nX-Injected: 1",
      u"http://example.com/\t",
      u"http://example.com/\x7F",
      u"http://example.com/caf\u00e9",
      u"http://ex\u0430mple.com/",
  };
  for (const auto& url : cases) {
    SCOPED_TRACE(toUtf8(url));
    EXPECT_FALSE(splitHttpUrl(url));
    EXPECT_FALSE(isFetchedUrl(url));
    EXPECT_EQ(downloadToFile(url, u"target.json", tests::kShortWaits), 0);
  }
}

TEST(HttpUrl, APrefixSettlesFetchingOnlyOnceItsAuthorityIsWhole) {
  const struct {
    std::u16string_view prefix;
    bool settles;
  } cases[] = {
      {u"http://example.com/thumbs/", true},
      {u"http://example.com:8080/", true},
      {u"http://user@example.com/a", true},
      {u"http://example.com", false},  // ":8080" or "@host" may follow
      {u"http://example.com:80", false},
      {u"http://", false},
      {u"", false},
      {u"http://exa mple.com/", false},  // never fetched, whatever follows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.prefix));
    EXPECT_EQ(settlesFetching(c.prefix), c.settles);
    if (!c.settles) continue;
    // Then what follows decides, as the whole address's own rule says.
    for (const std::u16string_view rest : {u"a.png", u"", u"a b.png", u"x\r\ny", u"@evil:1/"})
      EXPECT_EQ(isFetchedUrl(Text(c.prefix) + Text(rest)), isPrintableAscii(rest));
  }
}

TEST(HttpDownload, SendsTheRequestBytesOnTheWire) {
  const struct {
    std::string prefix;  // before "127.0.0.1:<port>"
    std::string suffix;  // after it
    std::string requestLine;
  } cases[] = {
      {"http://", "/a?b=1", "GET /a?b=1 HTTP/1.1"},
      {"http://", "", "GET / HTTP/1.1"},
      {"http://", "/", "GET / HTTP/1.1"},
      {"http://user:pw@", "/x.json", "GET /x.json HTTP/1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix + c.suffix);
    tests::TemporaryWorkingDirectory directory;
    ScriptedServer server(Reply::ok("body"));
    const std::string authority = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(downloadToFile(fromLatin1(c.prefix + authority + c.suffix), u"target.json",
                             tests::kShortWaits),
              4);
    server.stop();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes, c.requestLine + "\r\nAccept: */*\r\nHost: " + authority +
                                     "\r\nConnection: close\r\n\r\n");
  }
}

TEST(HttpDownload, StoresWhatACompleteResponseCarriesAndKeepsTheOldFileOtherwise) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string partial = ok + "Content-Length: 10\r\n\r\n12345";
  const struct {
    const char* name;
    Reply reply;
    std::int64_t result;
    std::string stored;  // empty: the previous file stays
  } cases[] = {
      {"200", Reply::ok("hello"), 5, "hello"},
      {"302 is stored, not followed",
       Reply().send(
           "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 10\r\n\r\n"
           "0123456789"),
       10, "0123456789"},
      {"only Content-Length bytes", Reply().send(ok + "Content-Length: 5\r\n\r\n12345678"), 5,
       "12345"},
      {"chunked 3 + 2", Reply().send(chunked + "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"), 5, "abcde"},
      {"Content-Length wins over chunked",
       Reply().send(ok + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
                         "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"),
       5, "3\r\nab"},
      {"until the peer's close", Reply().send("HTTP/1.0 200 OK\r\n\r\nall of it"), 9, "all of it"},
      {"in pieces with pauses below the wait",
       Reply().sendInPieces(chunked + "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", 3, 10ms), 5, "abcde"},
      {"trickled until close", Reply().sendInPieces("HTTP/1.0 200 OK\r\n\r\nabc", 1, 2ms), 3,
       "abc"},

      {"404", Reply::withStatus("HTTP/1.1 404 Not Found", "missing"), 0, ""},
      {"garbage status line", Reply().send("garbage\r\n\r\nbody"), 0, ""},
      {"Content-Length 0", Reply::ok(""), 0, ""},
      {"empty chunked body", Reply().send(chunked + "0\r\n\r\n"), 0, ""},
      {"empty body until close", Reply().send(ok + "\r\n"), 0, ""},
      {"closed before any data", Reply(), 0, ""},
      {"no data within the wait", Reply().holdOpen(), 0, ""},
      {"cut short by a close", Reply().send(partial), 0, ""},
      {"cut short by a reset", Reply().send(partial).pause(20ms).reset(), 0, ""},
      {"chunked without its last chunk", Reply().send(chunked + "3\r\nabc\r\n"), 0, ""},
      {"silence within a Content-Length body", Reply().send(partial).holdOpen(), 0, ""},
      {"silence without the peer's close",
       Reply().send("HTTP/1.0 200 OK\r\n\r\nsome").pause(1000ms).send("more"), 0, ""},
      {"negative Content-Length", Reply().send(ok + "Content-Length: -5\r\n\r\nabc"), 0, ""},
      {"overflowing Content-Length",
       Reply().send(ok + "Content-Length: 18446744073709551621\r\n\r\nabc"), 0, ""},
      {"bad chunk size", Reply().send(chunked + "xyz\r\nabc\r\n0\r\n\r\n"), 0, ""},
      {"overflowing chunk size", Reply().send(chunked + "FFFFFFFFFFFFFFFFFF\r\nabc\r\n"), 0, ""},
      {"endless head", Reply().send(ok + std::string(70 * 1024, 'x')).holdOpen(), 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::TemporaryWorkingDirectory directory;
    writeBytes("target.json", "previous");
    const auto before = std::filesystem::last_write_time("target.json");
    ScriptedServer server(c.reply);
    EXPECT_EQ(downloadToFile(server.url("/doc.json"), u"target.json", tests::kShortWaits),
              c.result);
    if (c.stored.empty()) {
      EXPECT_EQ(readBytes("target.json"), "previous");
      EXPECT_EQ(std::filesystem::last_write_time("target.json"), before);
    } else {
      EXPECT_EQ(readBytes("target.json"), c.stored);
    }
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"target.json"});
  }
}

TEST(HttpDownload, GivesUpOnAHeadThatTricklesInForTooLong) {
  tests::TemporaryWorkingDirectory directory;
  writeBytes("target.json", "previous");
  HttpOptions options = tests::kShortWaits;
  options.headTimeout = 200ms;
  // Every byte arrives well within the wait for further data, but the head never ends.
  ScriptedServer server(
      Reply().sendInPieces("HTTP/1.1 200 OK\r\n" + std::string(1000, 'x'), 1, 10ms));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(downloadToFile(server.url(), u"target.json", options), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(readBytes("target.json"), "previous");
}

// How long a call took.
template <typename Call>
std::chrono::steady_clock::duration timeOf(Call&& call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::steady_clock::now() - start;
}

TEST(HttpDownload, FailsABodyOverItsLimitAsSoonAsItPassesIt) {
  HttpOptions options = tests::kShortWaits;
  // Only the limit can end the holds below within a second.
  options.dataTimeout = options.silenceTimeout = 5s;
  options.maxBodyBytes = 10;
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const struct {
    const char* name;
    Reply reply;
    std::int64_t result;
    std::string stored;  // empty: the previous file stays
  } cases[] = {
      {"announced longer", Reply().send(ok + "Content-Length: 11\r\n\r\n").holdOpen(), 0, ""},
      {"passing it until the close", Reply().send(ok + "\r\n" + std::string(11, 'x')).holdOpen(), 0,
       ""},
      {"passing it in the second chunk",
       Reply().send(chunked + "6\r\nabcdef\r\n5\r\nghijk\r\n").holdOpen(), 0, ""},
      {"at the limit by its length", Reply::ok("0123456789"), 10, "0123456789"},
      {"at the limit until the close", Reply().send(ok + "\r\n0123456789"), 10, "0123456789"},
      {"at the limit in chunks", Reply().send(chunked + "6\r\nabcdef\r\n4\r\nghij\r\n0\r\n\r\n"),
       10, "abcdefghij"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::TemporaryWorkingDirectory directory;
    writeBytes("target.json", "previous");
    ScriptedServer server(c.reply);
    std::int64_t result = -1;
    const auto took =
        timeOf([&] { result = downloadToFile(server.url(), u"target.json", options); });
    EXPECT_EQ(result, c.result);
    EXPECT_LT(took, 2s);
    EXPECT_EQ(readBytes("target.json"), c.stored.empty() ? "previous" : c.stored);
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"target.json"});
  }
}

TEST(HttpDownload, AbandonsAResponseThatStaysBelowTheLowSpeedLimit) {
  HttpOptions options = tests::kShortWaits;
  options.dataTimeout = options.silenceTimeout = 2s;
  options.headTimeout = 10s;
  options.lowSpeedLimit = 1024;
  options.lowSpeedTime = 300ms;
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  // One byte every 50 ms beats every wait above; each trickle would last five seconds.
  const struct {
    const char* name;
    std::string sent;
    std::string trickled;
  } cases[] = {
      {"a body", ok + "Content-Length: 100\r\n\r\n", std::string(100, 'b')},
      {"a head", "", ok + "X-Padding: " + std::string(100, 'h') + "\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::TemporaryWorkingDirectory directory;
    writeBytes("target.json", "previous");
    ScriptedServer server(Reply().send(c.sent).sendInPieces(c.trickled, 1, 50ms));
    std::int64_t result = -1;
    const auto took =
        timeOf([&] { result = downloadToFile(server.url(), u"target.json", options); });
    EXPECT_EQ(result, 0);
    EXPECT_LT(took, 2s);
    EXPECT_EQ(readBytes("target.json"), "previous");
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"target.json"});
  }
}

TEST(HttpDownload, KeepsATransferThatLastsLongerThanTheLowSpeedTimeAboveTheLimit) {
  tests::TemporaryWorkingDirectory directory;
  HttpOptions options = tests::kShortWaits;
  options.lowSpeedLimit = 1024;
  options.lowSpeedTime = 200ms;
  // 200 bytes every 20 ms: ten times the limit, for about 400 ms.
  const std::string body(4000, 'k');
  ScriptedServer server(
      Reply().sendInPieces("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n" + body, 200, 20ms));
  EXPECT_EQ(downloadToFile(server.url(), u"target.json", options), 4000);
  EXPECT_EQ(readBytes("target.json"), body);
}

TEST(HttpDownload, GivesUpConnectingAfterTheFirstDataWait) {
  tests::TemporaryWorkingDirectory directory;
  writeBytes("target.json", "previous");
  HttpOptions options = tests::kShortWaits;
  options.firstDataTimeout = 300ms;
  tests::SilentPort silent;
  const Text url = u"http://127.0.0.1:" + toText(silent.port()) + u"/";
  std::int64_t result = -1;
  // The system's own limit for an unanswered connection attempt is minutes.
  const auto took = timeOf([&] { result = downloadToFile(url, u"target.json", options); });
  EXPECT_EQ(result, 0);
  EXPECT_LT(took, 3s);
  EXPECT_EQ(readBytes("target.json"), "previous");
}

TEST(HttpDownload, EndsAtTheTotalDeadlineWhateverItIsWaitingFor) {
  tests::SilentPort silent;
  // 20 KB/s, far above the low-speed limit, for five seconds.
  std::string slow =
      "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100'000, 's');
  ScriptedServer server(Reply().sendInPieces(slow, 1000, 50ms));
  const struct {
    const char* name;
    Text url;
  } cases[] = {
      {"connecting", u"http://127.0.0.1:" + toText(silent.port()) + u"/"},
      {"a steady transfer", server.url()},
  };
  HttpOptions options = tests::kShortWaits;
  options.firstDataTimeout = options.dataTimeout = 5s;
  options.totalTimeout = 300ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::TemporaryWorkingDirectory directory;
    writeBytes("target.json", "previous");
    std::int64_t result = -1;
    const auto took = timeOf([&] { result = downloadToFile(c.url, u"target.json", options); });
    EXPECT_EQ(result, 0);
    EXPECT_LT(took, 2s);
    EXPECT_EQ(readBytes("target.json"), "previous");
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"target.json"});
  }
}

TEST(HttpDownload, StreamsLargeBodiesAcrossReadBoundaries) {
  std::string body(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>(i * 131 % 251);
  std::string chunkedBody;
  for (std::size_t at = 0, size = 1; at < body.size(); at += size, size = size * 3 + 1) {
    size = std::min(size, body.size() - at);
    char line[32];
    std::snprintf(line, sizeof line, "%zx\r\n", size);
    chunkedBody += line + body.substr(at, size) + "\r\n";
  }
  chunkedBody += "0\r\n\r\n";
  const struct {
    const char* name;
    std::string response;
  } cases[] = {
      {"length",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedBody},
      {"until close", "HTTP/1.1 200 OK\r\n\r\n" + body},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::TemporaryWorkingDirectory directory;
    ScriptedServer server(Reply().sendInPieces(c.response, 100'003, 0ms));
    EXPECT_EQ(downloadToFile(server.url(), u"big.json", tests::kShortWaits),
              static_cast<std::int64_t>(body.size()));
    EXPECT_TRUE(readBytes("big.json") == body);
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"big.json"});
  }
}

TEST(HttpDownload, FailsWithoutAServerOrAUsableUrlAndTouchesNoNetworkForBadUrls) {
  tests::TemporaryWorkingDirectory directory;
  writeBytes("target.json", "previous");
  tests::RefusingPort refusing;
  ScriptedServer server(Reply::ok("fine"));
  const std::string authority = "127.0.0.1:" + std::to_string(server.port());
  const Text cases[] = {
      fromLatin1("http://127.0.0.1:" + std::to_string(refusing.port()) + "/"),
      u"http://nothing.invalid/",
      fromLatin1(authority + "/no-scheme"),
      fromLatin1("http://" + authority + "/a\r\nX-Injected: 1"),
      fromLatin1("http://" + authority + "/a b"),
      fromLatin1("http://" + authority + "/") + u"caf\u00e9",
  };
  for (const auto& url : cases) {
    SCOPED_TRACE(toUtf8(url));
    EXPECT_EQ(downloadToFile(url, u"target.json", tests::kShortWaits), 0);
    EXPECT_EQ(readBytes("target.json"), "previous");
  }
  // The server handles connections in order, so a bad URL that had reached it would show first.
  EXPECT_EQ(downloadToFile(server.url("/good"), u"target.json", tests::kShortWaits), 4);
  server.stop();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/good");
  EXPECT_EQ(directoryEntries(), std::vector<std::string>{"target.json"});
}

// The reason of a failure, which the program does not need but a repository's maintainer does.
TEST(HttpDownload, TellsWhyItWroteNothing) {
  tests::TemporaryWorkingDirectory directory;
  tests::RefusingPort refusing;
  tests::SilentPort silent;
  HttpOptions options = tests::kShortWaits;
  options.maxBodyBytes = 10;
  const struct {
    const char* name;
    std::optional<Reply> reply;  // none: the URL is given instead
    std::string url;
    DownloadFailure failure;
    std::string statusLine;
  } cases[] = {
      {"success", Reply::ok("body"), "", DownloadFailure::None, "HTTP/1.1 200 OK"},
      {"not found", Reply::withStatus("HTTP/1.1 404 Not Found", "gone"), "",
       DownloadFailure::StatusRejected, "HTTP/1.1 404 Not Found"},
      {"empty body", Reply::ok(""), "", DownloadFailure::EmptyBody, "HTTP/1.1 200 OK"},
      {"too large", Reply::ok("eleven byte"), "", DownloadFailure::TooLarge, "HTTP/1.1 200 OK"},
      {"cut short", Reply().send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nfour"), "",
       DownloadFailure::CutShort, "HTTP/1.1 200 OK"},
      {"closed without a word", Reply().send(""), "", DownloadFailure::NoResponse, ""},
      {"bad chunk", Reply().send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"), "",
       DownloadFailure::BadResponse, "HTTP/1.1 200 OK"},
      {"refused", std::nullopt, "http://127.0.0.1:" + std::to_string(refusing.port()) + "/",
       DownloadFailure::NotConnected, ""},
      {"silent", std::nullopt, "http://127.0.0.1:" + std::to_string(silent.port()) + "/",
       DownloadFailure::NotConnected, ""},
      {"not fetched", std::nullopt, "http://127.0.0.1/a b", DownloadFailure::UrlNotFetched, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScriptedServer> server;
    if (c.reply) server.emplace(*c.reply);
    const Text url = server ? server->url("/") : fromUtf8(c.url);
    const DownloadResult result = download(url, u"file", options);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.statusLine, c.statusLine);
    EXPECT_EQ(result.bytes, c.failure == DownloadFailure::None ? 4 : 0);
  }
}

TEST(HttpDownload, FailsWhenTheTargetCannotBeWritten) {
  tests::TemporaryWorkingDirectory directory;
  std::filesystem::create_directory("folder.json");
  ScriptedServer server(Reply::ok("content"));
  EXPECT_EQ(downloadToFile(server.url(), u"missing/target.json", tests::kShortWaits), 0);
  EXPECT_EQ(downloadToFile(server.url(), u"folder.json", tests::kShortWaits), 0);
  EXPECT_TRUE(std::filesystem::is_directory("folder.json"));
  EXPECT_EQ(directoryEntries(), std::vector<std::string>{"folder.json"});
}

TEST(HttpDownload, HandsTheBodyToASinkAndFailsWhenTheSinkRefusesIt) {
  // Keeps what it is given, up to `room` bytes; past that it refuses.
  struct Sink final : BodySink {
    explicit Sink(std::size_t room) : room(room) {}
    bool write(std::string_view bytes) override {
      if (kept.size() + bytes.size() > room) return false;
      kept += bytes;
      return true;
    }
    std::size_t room;
    std::string kept;
  };
  const std::string body(300'007, 'x');
  ScriptedServer server(Reply().sendInPieces("HTTP/1.1 200 OK\r\n\r\n" + body, 65'521, 0ms));
  Sink roomy(body.size());
  const DownloadResult whole = download(server.url(), roomy, tests::kShortWaits);
  EXPECT_EQ(whole.failure, DownloadFailure::None);
  EXPECT_EQ(whole.bytes, static_cast<std::int64_t>(body.size()));
  EXPECT_TRUE(roomy.kept == body);
  Sink cramped(body.size() - 1);
  EXPECT_EQ(download(server.url(), cramped, tests::kShortWaits).failure,
            DownloadFailure::NotStored);
}

}  // namespace
}  // namespace repository
