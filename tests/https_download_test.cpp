// Downloads of https:// URLs: verified TLS in front of the same HTTP exchange, and every failure of
// TLS a failed download that leaves the previous file as it was.

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "repository/platform/http.h"
#include "repository/repository.h"
#include "tests/support/scripted_server.h"
#include "tests/support/short_waits.h"
#include "tests/support/test_pki.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using namespace std::chrono_literals;
using fixtures::Validity;
using tests::readBytes;
using tests::Reply;
using tests::ScriptedServer;
using tests::TestPki;
using tests::testPki;
using tests::TlsServing;
using tests::writeBytes;

// Measures the call on the steady clock, so a change of the wall clock during a test cannot make a
// wait look shorter or longer than it was.
template <typename Call>
std::chrono::steady_clock::duration timeOf(Call&& call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::steady_clock::now() - start;
}

// Serves the trusted chain but lets the server agree to nothing newer than maxVersion, from TLS
// 1.0 up, so the client has to refuse the old protocol itself.
TlsServing tlsOnly(int maxVersion) {
  TlsServing serving = testPki().goodServer();
  serving.options.minVersion = TLS1_VERSION;
  serving.options.maxVersion = maxVersion;
  return serving;
}

TEST(HttpsUrl, TakesTheSchemeInAnyCaseAndNamesPort443OnlyWhenItIsNotTheDefault) {
  const struct {
    const char16_t* url;
    bool tls;
    std::uint16_t port;
    std::string host;
  } cases[] = {
      {u"https://example.com/x", true, 443, "Host: example.com\r\n"},
      {u"HTTPS://example.com:443/x", true, 443, "Host: example.com\r\n"},
      {u"HttpS://example.com:8443/x", true, 8443, "Host: example.com:8443\r\n"},
      {u"https://example.com:80/x", true, 80, "Host: example.com:80\r\n"},
      {u"http://example.com:443/x", false, 443, "Host: example.com:443\r\n"},
      {u"httpss://example.com/x", false, 80, "Host: example.com\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.url));
    const auto target = splitHttpUrl(c.url);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->tls, c.tls);
    EXPECT_EQ(target->port, c.port);
    // Only the Host line differs between cases; the request line, Accept and "Connection: close"
    // are fixed, so the body ends when the server closes.
    EXPECT_EQ(httpRequest(*target),
              "GET /x HTTP/1.1\r\nAccept: */*\r\n" + c.host + "Connection: close\r\n\r\n");
  }
}

// Each certificate fails or passes alike for a document's download and a thumbnail's, which have
// limits of their own.
TEST(HttpsDownload, StoresTheBodyOnlyBehindACertificateThatVerifies) {
  // The authority below is never passed to pki.trusting, so anything it issues has no path to a
  // trusted root.
  const auto& pki = testPki();
  const fixtures::CertificateAuthority stranger("An authority nobody trusts");
  const std::vector<std::string> loopback = {"127.0.0.1", "localhost"};
  const struct {
    const char* name;
    TlsServing serving;
    const char* host;
    DownloadFailure failure;
  } cases[] = {
      {"good chain, by address", pki.goodServer(), "127.0.0.1", DownloadFailure::None},
      {"good chain, by name", pki.goodServer(), "localhost", DownloadFailure::None},
      {"expired", TestPki::serverWith(pki.intermediate().issue(loopback, Validity::expired())),
       "127.0.0.1", DownloadFailure::CertificateExpired},
      {"not yet valid",
       TestPki::serverWith(pki.intermediate().issue(loopback, Validity::notYetValid())),
       "localhost", DownloadFailure::CertificateNotYetValid},
      {"another host, by address", TestPki::serverWith(pki.intermediate().issue({"example.com"})),
       "127.0.0.1", DownloadFailure::CertificateWrongHost},
      {"another host, by name", TestPki::serverWith(pki.intermediate().issue({"127.0.0.1"})),
       "localhost", DownloadFailure::CertificateWrongHost},
      {"self-signed", TestPki::serverWith(fixtures::selfSigned(loopback)), "127.0.0.1",
       DownloadFailure::CertificateUntrusted},
      {"unknown authority", TestPki::serverWith(stranger.issue(loopback)), "127.0.0.1",
       DownloadFailure::CertificateUntrusted},
      {"leaf without its intermediate",
       TestPki::serverWith(pki.intermediate().issueWithoutChain(loopback)), "127.0.0.1",
       DownloadFailure::CertificateUntrusted},
      {"TLS 1.1 at most", tlsOnly(TLS1_1_VERSION), "127.0.0.1", DownloadFailure::ProtocolTooOld},
      {"TLS 1.0 only", tlsOnly(TLS1_VERSION), "127.0.0.1", DownloadFailure::ProtocolTooOld},
  };
  // Both paths go through pki.trusting, which adds the test root to their own options, so
  // certificate checks do not depend on the limits each path sets.
  const struct {
    const char* name;
    HttpOptions options;
  } paths[] = {{"document", documentDownloads()}, {"thumbnail", thumbnailDownloads()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One server per certificate case answers the document download and the thumbnail download in
    // turn.
    ScriptedServer server(Reply::ok("served body"), c.serving);
    for (const auto& path : paths) {
      SCOPED_TRACE(path.name);
      // A fresh directory for each download, so "target" holds "previous" before every attempt.
      tests::TemporaryWorkingDirectory directory;
      writeBytes("target", "previous");
      const DownloadResult result =
          download(server.url("/file", c.host), u"target", pki.trusting(path.options));
      // The streamed detail explains which check refused the certificate when the failure differs.
      EXPECT_EQ(result.failure, c.failure) << result.detail;
      // The target is replaced only on success; a refused certificate leaves the earlier bytes in
      // place.
      EXPECT_EQ(readBytes("target"),
                c.failure == DownloadFailure::None ? "served body" : "previous");
    }
  }
}

TEST(HttpsDownload, NamesTheHostInSniAndInTheHostLine) {
  const auto& pki = testPki();
  ScriptedServer server(Reply::ok("x"), pki.goodServer());
  const std::string port = std::to_string(server.port());
  tests::TemporaryWorkingDirectory directory;
  // The return value is the number of bytes stored, here 1 for the body "x".
  ASSERT_EQ(downloadToFile(server.url("/a?b=1", "localhost"), u"t", pki.trusting({})), 1);
  ASSERT_EQ(downloadToFile(server.url("/", "127.0.0.1"), u"t", pki.trusting({})), 1);
  // The server records each connection in arrival order, with the SNI name it received and the raw
  // request bytes.
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].serverName, "localhost");
  // The server's port is not the https default, so the Host line carries it.
  EXPECT_EQ(requests[0].bytes, "GET /a?b=1 HTTP/1.1\r\nAccept: */*\r\nHost: localhost:" + port +
                                   "\r\nConnection: close\r\n\r\n");
  // An address is never a server name.
  EXPECT_EQ(requests[1].serverName, "");
  EXPECT_EQ(requests[1].bytes, "GET / HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1:" + port +
                                   "\r\nConnection: close\r\n\r\n");
}

// A body framed by Content-Length or chunks has a known end, so a close without close_notify after
// it is accepted. A body that runs until the close is accepted only when close_notify ends it,
// because a bare TCP close is not protected by TLS and cannot tell a whole body from a cut one
// (Truncated). A length or chunk sequence left incomplete is CutShort whether or not close_notify
// arrives.
TEST(HttpsDownload, FramesTheBodyAsInPlainHttpAndTakesNoCloseWithoutCloseNotifyAsItsEnd) {
  const auto& pki = testPki();
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const struct {
    const char* name;
    Reply reply;
    DownloadFailure failure;
    std::string stored;
  } cases[] = {
      {"Content-Length", Reply().send(ok + "Content-Length: 5\r\n\r\nhello"), DownloadFailure::None,
       "hello"},
      {"Content-Length, then a close without close_notify",
       Reply().send(ok + "Content-Length: 5\r\n\r\nhello").closeWithoutNotify(),
       DownloadFailure::None, "hello"},
      {"chunked",
       Reply().send(ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"),
       DownloadFailure::None, "abcde"},
      {"until close_notify", Reply().send(ok + "\r\nall of it"), DownloadFailure::None,
       "all of it"},
      {"until a close without close_notify",
       Reply().send(ok + "\r\nall of it").closeWithoutNotify(), DownloadFailure::Truncated, ""},
      {"Content-Length cut short without close_notify",
       Reply().send(ok + "Content-Length: 9\r\n\r\nfour").closeWithoutNotify(),
       DownloadFailure::CutShort, ""},
      {"Content-Length cut short by close_notify",
       Reply().send(ok + "Content-Length: 9\r\n\r\nfour"), DownloadFailure::CutShort, ""},
      {"chunked cut short without close_notify",
       Reply().send(ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n").closeWithoutNotify(),
       DownloadFailure::CutShort, ""},
      {"404", Reply::withStatus("HTTP/1.1 404 Not Found", "gone"), DownloadFailure::StatusRejected,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::TemporaryWorkingDirectory directory;
    writeBytes("target", "previous");
    ScriptedServer server(c.reply, pki.goodServer());
    const DownloadResult result =
        download(server.url("/"), u"target", pki.trusting(tests::kShortWaits));
    EXPECT_EQ(result.failure, c.failure) << result.detail;
    // An empty expected body stands for "not stored": every case that succeeds stores a non-empty
    // body.
    EXPECT_EQ(readBytes("target"), c.stored.empty() ? "previous" : c.stored);
  }
}

// Each case is set up so that only one limit can end it within the 2 s bound. tooLarge sees
// Content-Length 11 over a maximum of 10 and no body bytes, so the header alone must refuse it.
// lowSpeed raises the data and head timeouts to 5 s so only the low-speed rule can stop it in
// time. thumbnail raises the data timeout so only the 300 ms total limit can stop it.
TEST(HttpsDownload, KeepsTheLimitsAndWaitsOfPlainHttp) {
  const auto& pki = testPki();
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  HttpOptions tooLarge = pki.trusting(tests::kShortWaits);
  tooLarge.maxBodyBytes = 10;
  HttpOptions lowSpeed = pki.trusting(tests::kShortWaits);
  lowSpeed.dataTimeout = lowSpeed.headTimeout = 5s;
  lowSpeed.lowSpeedTime = 300ms;
  HttpOptions thumbnail = pki.trusting(tests::kShortWaits);
  thumbnail.dataTimeout = 5s;
  thumbnail.totalTimeout = 300ms;
  const struct {
    const char* name;
    Reply reply;
    HttpOptions options;
    DownloadFailure failure;
  } cases[] = {
      {"a body over the limit", Reply().send(ok + "Content-Length: 11\r\n\r\n").holdOpen(),
       tooLarge, DownloadFailure::TooLarge},
      {"below the low-speed limit",
       Reply()
           .send(ok + "Content-Length: 100\r\n\r\n")
           .sendInPieces(std::string(100, 'b'), 1, 50ms),
       lowSpeed, DownloadFailure::TooSlow},
      {"past a thumbnail's total time",
       Reply()
           .send(ok + "Content-Length: 100000\r\n\r\n")
           .sendInPieces(std::string(100'000, 's'), 2000, 50ms),
       thumbnail, DownloadFailure::TimedOut},
      {"silence after the head", Reply().send(ok + "Content-Length: 10\r\n\r\n12").holdOpen(),
       pki.trusting(tests::kShortWaits), DownloadFailure::TimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::TemporaryWorkingDirectory directory;
    writeBytes("target", "previous");
    ScriptedServer server(c.reply, pki.goodServer());
    DownloadResult result;
    // Times only the download, not the server's start-up, so the bound measures the client's
    // waits.
    const auto took = timeOf([&] { result = download(server.url("/"), u"target", c.options); });
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_LT(took, 2s);
    // None of these cases completes a body, so the target must still hold the earlier bytes.
    EXPECT_EQ(readBytes("target"), "previous");
  }
}

// Servers that break TLS, on purpose or not: each fails within the waits and leaves the file.
TEST(HttpsDownload, FailsWithinTheWaitsOnServersThatBreakTls) {
  const auto& pki = testPki();
  TlsServing stalls = pki.goodServer();
  stalls.stallHandshake = true;
  TlsServing trickles = pki.goodServer();
  trickles.handshakeBytePause = 20ms;
  TlsServing renegotiates = pki.goodServer();
  renegotiates.options.maxVersion = TLS1_2_VERSION;
  renegotiates.renegotiate = true;
  TlsServing asksForACertificate = pki.goodServer();
  asksForACertificate.options.requireClientCertificate = true;
  TlsServing hugeChain = pki.goodServer();
  hugeChain.options.paddingCertificates = 2000;  // over a megabyte of certificates
  const struct {
    const char* name;
    std::optional<TlsServing> serving;  // none: a plain server on the https:// URL
    Reply reply;
    DownloadFailure failure;
    std::chrono::milliseconds within;
  } cases[] = {
      {"a handshake that stalls", stalls, Reply::ok("x"), DownloadFailure::HandshakeTimedOut, 2s},
      {"a handshake a byte at a time", trickles, Reply::ok("x"), DownloadFailure::HandshakeTimedOut,
       2s},
      {"a plain HTTP server", std::nullopt, Reply::ok("x"), DownloadFailure::PlainHttp, 250ms},
      {"garbage instead of a handshake", std::nullopt,
       Reply().send(std::string("\x01\x02\x03 garbage", 11)).holdOpen(), DownloadFailure::NotTls,
       250ms},
      {"a server that renegotiates", renegotiates, Reply::ok("x"), DownloadFailure::TlsFailed, 2s},
      {"a server that requires a client certificate", asksForACertificate, Reply::ok("x"),
       DownloadFailure::TlsFailed, 2s},
      {"a megabyte of certificate chain", hugeChain, Reply::ok("x"), DownloadFailure::TlsFailed,
       2s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::TemporaryWorkingDirectory directory;
    writeBytes("target", "previous");
    // An optional lets one variable hold either kind of server; a missing TlsServing builds a
    // server that speaks no TLS at all.
    std::optional<ScriptedServer> server;
    if (c.serving)
      server.emplace(c.reply, *c.serving);
    else
      server.emplace(c.reply);
    const Text url = u"https://127.0.0.1:" + toText(server->port()) + u"/";
    DownloadResult result;
    const auto took =
        timeOf([&] { result = download(url, u"target", pki.trusting(tests::kShortWaits)); });
    EXPECT_EQ(result.failure, c.failure) << result.detail;
    EXPECT_LT(took, c.within);
    EXPECT_EQ(readBytes("target"), "previous");
  }
}

// The only test that trusts through the system's own store, which is read once per process:
// SSL_CERT_FILE names the file, as in every OpenSSL program.
TEST(HttpsDownload, TrustsWhatSslCertFileNames) {
  const auto& pki = testPki();
  tests::TemporaryWorkingDirectory directory;
  writeBytes("authority.pem", pki.root().certificate());
  ::setenv("SSL_CERT_FILE", (std::filesystem::current_path() / "authority.pem").c_str(), 1);
  ScriptedServer server(Reply::ok("trusted"), pki.goodServer());
  // Only kShortWaits is passed, without pki.trusting, so the test root can be trusted only through
  // SSL_CERT_FILE; 7 is the length of "trusted".
  EXPECT_EQ(downloadToFile(server.url("/"), u"target", tests::kShortWaits), 7);
  EXPECT_EQ(readBytes("target"), "trusted");
  ::unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace repository
