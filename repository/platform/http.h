#pragma once
// downloadToFile: our own HTTP/1.1 GET over IPv4 TCP with poll() timeouts, over verified TLS for
// https:// URLs. The request is fixed byte for byte, only "200" and "302" responses are accepted,
// no redirect is followed, and the body streams into a FileReplacement of the target that takes
// its place only once the transfer has completed with at least one byte, so a failed download
// never harms a good file. Every wait is bounded, finding the host's address included, and so are
// the body's size, its rate and, where asked, the whole download.

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "repository/platform/resolver.h"
#include "repository/platform/text.h"
#include "repository/platform/tls.h"

namespace repository {

// The waits and limits of one download. Tests shorten them; the program uses the defaults, and
// sets the limits of each kind of download it makes.
struct HttpOptions {
  // For sending the whole request.
  std::chrono::milliseconds sendTimeout{10'000};
  // For the connection to be made (with the TLS handshake of an https:// URL), and then for the
  // first bytes of the response: a host that drops connection attempts costs this wait, not the
  // system's own limit of minutes.
  std::chrono::milliseconds firstDataTimeout{10'000};
  // For each further piece of the response.
  std::chrono::milliseconds dataTimeout{10'000};
  // For each further piece of a body that only the peer's close ends. Silence this long fails.
  std::chrono::milliseconds silenceTimeout{1'000};
  // For the whole response head, counted from the request sent, so that a head trickling in
  // byte by byte cannot hold the caller for up to 64 KiB times the wait for each piece. Longer
  // than the first-data wait, so a head split across a slow start still gets through.
  std::chrono::milliseconds headTimeout{20'000};
  // The low-speed limit: a response that has been arriving for lowSpeedTime and brought fewer
  // than lowSpeedLimit bytes per second over the last lowSpeedTime is abandoned, so that a
  // trickle that always beats the waits above cannot hold the caller for hours. Zero in either
  // switches the rule off.
  std::int64_t lowSpeedLimit = 1024;
  std::chrono::milliseconds lowSpeedTime{30'000};
  // For the whole download, from the connection attempt to the last byte; zero for none.
  std::chrono::milliseconds totalTimeout{0};
  // A longer body fails the download as soon as it is known to be longer: by its
  // Content-Length, or by the byte that passes the limit.
  std::int64_t maxBodyBytes = std::numeric_limits<std::int64_t>::max();
  // What https:// servers are verified against; none means the system's trust store. Only tests
  // set it, to trust the authority of their own servers besides.
  std::shared_ptr<const TlsTrust> trust;
};

// Where a URL leads: scheme, "://", optional user-info ending in "@" (skipped), host, optional
// ":" and decimal port, optional "/" and path (everything after it, unchanged). The scheme
// "https" (in any case) is fetched over TLS, on port 443 without one; any other over plain HTTP,
// on port 80 without one.
struct HttpTarget {
  std::string host;
  std::uint16_t port = 80;
  std::string path;
  bool tls = false;

  std::uint16_t defaultPort() const { return tls ? 443 : 80; }
};

// Nothing for a URL that is not fetched: one without "://", without a host, with a port that is
// not a number from 1 to 65535, or holding a character outside printable ASCII (U+0021 to
// U+007E), which also keeps CR LF out of the request.
std::optional<HttpTarget> splitHttpUrl(TextView url);
// Whether splitHttpUrl gives a target for `url`, without making one.
bool isFetchedUrl(TextView url);
// Whether `prefix` settles the fetching of every URL that starts with it: its scheme, host and
// port are whole and valid, so that such a URL is fetched exactly when the rest of it is
// printable ASCII. Tells it for many addresses on one base without joining each.
bool settlesFetching(TextView prefix);
// Whether every unit of `text` is printable ASCII (U+0021 to U+007E), as a fetched URL's are:
// of a TextView, or of a text in its Latin-1 form.
template <class Units>
bool isPrintableAscii(Units text) {
  bool printable = true;
  for (const char16_t unit : text)
    printable &= unit >= 0x21 && unit <= 0x7E;
  return printable;
}

// The exact request bytes for a target: the same for TLS, whose Host line names the port only
// when it is not 443.
std::string httpRequest(const HttpTarget& target);

// Why a download wrote nothing. The program itself only counts the bytes; tools that check a
// repository tell its maintainers the reason.
enum class DownloadFailure {
  None,
  UrlNotFetched,   // the URL is one that is never fetched (see splitHttpUrl)
  UnknownHost,     // the host name does not resolve to an IPv4 address within the wait
  NotConnected,    // the connection was refused, failed, or not made within the wait
  NotSent,         // the request could not be sent within the wait
  NoResponse,      // the server closed the connection without answering
  Silent,          // the server said nothing within the first-data wait
  StatusRejected,  // the status line holds neither "200" nor "302"
  BadResponse,     // a head too large, a bad Content-Length, or bad chunked coding
  TooLarge,        // the body passes the size limit
  TooSlow,         // the response stayed below the low-speed limit
  TimedOut,        // a wait for the rest of the response, or the whole download's time, ran out
  CutShort,        // the connection ended before the body was complete
  EmptyBody,       // an accepted response with no body
  NotStored,       // the body could not be kept (the file could not be written)
  // Of https:// URLs:
  HandshakeTimedOut,       // the TLS handshake did not complete within the first-data wait
  PlainHttp,               // the server answered in plain HTTP
  NotTls,                  // the server answered with something else that is not TLS
  ProtocolTooOld,          // the server offers nothing newer than TLS 1.1
  CertificateExpired,      // see TlsError
  CertificateNotYetValid,  //
  CertificateWrongHost,    //
  CertificateUntrusted,    //
  CertificateRejected,     //
  TlsFailed,               // any other failure of TLS, in the handshake or after it (`detail`)
  Truncated,               // a body that only the close frames ended without TLS close_notify
};

struct DownloadResult {
  std::int64_t bytes = 0;  // body bytes written; 0 on failure
  DownloadFailure failure = DownloadFailure::None;
  std::string statusLine;        // as the server sent it, once it has
  std::string location;          // the Location header of a rejected response
  std::string detail;            // OpenSSL's reason for a failure of TLS
  CertificateFacts certificate;  // the certificate that verification rejected
};

// Whether a failure shows a host that does not answer: it refused or dropped the connection, said
// nothing within the wait, or its name did not resolve. A host that answered, if only with an
// error, is not one.
bool isUnanswered(DownloadFailure failure);

// Where a download finds a host's address, and what it tells of the host afterwards. A download
// on its own asks the resolver every time and remembers nothing; a DownloadSession remembers.
class HostDirectory {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  struct Address {
    std::uint32_t ipv4 = 0;                           // network byte order
    DownloadFailure failure = DownloadFailure::None;  // when there is no address to connect to
  };

  virtual ~HostDirectory() = default;
  // The address to connect to for host:port, found by `deadline`, or the failure to report
  // instead.
  virtual Address find(const std::string& host, std::uint16_t port, Deadline deadline) = 0;
  // What became of a download from host:port.
  virtual void outcome(const std::string& host, std::uint16_t port, DownloadFailure failure) = 0;
};

// Where the body of a download goes as it arrives.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Keeps the next bytes of the body; false when they cannot be kept, which fails the download.
  virtual bool write(std::string_view bytes) = 0;
};

// Fetches `url` into `body`. On a failure `body` may have been given part of the body.
DownloadResult download(TextView url, BodySink& body, const HttpOptions& options = {});
// The same, with the host found through `hosts`.
DownloadResult download(TextView url, BodySink& body, const HttpOptions& options,
                        HostDirectory& hosts);

// Fetches `url` into the file `file`. On any failure nothing is written: an existing `file` is
// left exactly as it was and no temporary file remains.
DownloadResult download(TextView url, TextView file, const HttpOptions& options = {});

// The number of body bytes written by download(), 0 on any failure.
std::int64_t downloadToFile(TextView url, TextView file, const HttpOptions& options = {});

}  // namespace repository
