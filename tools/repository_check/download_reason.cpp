/*
 * Turns a DownloadResult's failure into the end of a sentence, with one text per failure kind. It
 * fills in the host and port split from the URL, the waits and limits from the HTTP options, and
 * the status line. For failures of TLS it adds facts of the server's certificate and the advice
 * that follows from them. Texts from the server are read as Latin-1 and quoted. OpenSSL's texts
 * also lose their control characters. byteSize also serves the limits shown elsewhere.
 */
#include "tools/repository_check/download_reason.h"

#include <ctime>

#include "tools/repository_check/wording.h"

namespace repository::check {

namespace {

// Whole seconds read as seconds, anything else in milliseconds: 5000 ms gives "5 s", 1500 ms gives
// "1500 ms".
std::string seconds(std::chrono::milliseconds wait) {
  const auto ms = wait.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string statusOf(const DownloadResult& result) {
  // The status line consists of the server's bytes, so it is read as Latin-1 and quoted rather
  // than trusted as UTF-8.
  return inQuotes(fromLatin1(result.statusLine), 200);
}

// A text of OpenSSL's for a sentence, read as the certificate's texts are, as it stands but for
// control characters, which could command a terminal.
std::string opensslText(const std::string& text) {
  return withoutControls(toValidUtf8(fromLatin1(text)));
}

// "2026-12-13", of a time in seconds since 1970 UTC.
std::string dateOf(std::int64_t seconds) {
  // gmtime_r gives UTC parts, so 0 gives "1970-01-01"; a time it cannot break down, or text that
  // does not fit the buffer, gives "an unknown date".
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  char text[32];
  if (::gmtime_r(&time, &parts) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d", &parts) == 0)
    return "an unknown date";
  return text;
}

// The names a certificate is for, each quoted, as a list: "a", "b" and "c".
std::string namesOf(const CertificateFacts& certificate) {
  if (certificate.names.empty()) return "no name";
  std::string list;
  for (std::size_t i = 0; i < certificate.names.size(); ++i) {
    // Puts ", " between names and " and " before the last: with three names, i = 1 adds ", " and i
    // = 2 adds " and "; a single name gets no separator.
    if (i > 0) list += i + 1 == certificate.names.size() ? " and " : ", ";
    list += inQuotes(fromLatin1(certificate.names[i]));
  }
  return list;
}

}  // namespace

std::string byteSize(std::int64_t bytes) {
  // Uses the largest unit that divides the size exactly: 1 << 30 gives "1 GiB", 2048 gives "2
  // KiB", and 1536 leaves KiB with 512 over, so it gives "1536 bytes".
  if (bytes >= (1 << 30) && bytes % (1 << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (1 << 20) && bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1 << 10) && bytes % (1 << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return counted(static_cast<std::size_t>(bytes), "byte", "bytes");
}

std::string downloadReason(TextView url, const DownloadResult& result, const HttpOptions& options) {
  // A URL that does not split still gets a sentence, with "the server" and "?" in place of the
  // host and port.
  const auto target = splitHttpUrl(url);
  const std::string host = target ? target->host : std::string("the server");
  const std::string port = target ? std::to_string(target->port) : std::string("?");
  const CertificateFacts& certificate = result.certificate;
  const std::string of = "the certificate of " + host;
  // Each case returns, so the line after the switch is reached only by a failure value that has no
  // case.
  switch (result.failure) {
    case DownloadFailure::None:
      return "nothing went wrong";
    case DownloadFailure::UrlNotFetched:
      return "the client does not fetch this address (it must be scheme://host[:port]/path, all in "
             "printable ASCII)";
    case DownloadFailure::UnknownHost:
      // Resolving the host, connecting and the TLS handshake are all reported against
      // firstDataTimeout; only sending the request uses sendTimeout.
      return "the host name does not resolve to an IPv4 address within " +
             seconds(options.firstDataTimeout);
    case DownloadFailure::NotConnected:
      return "no connection could be made within " + seconds(options.firstDataTimeout);
    case DownloadFailure::NotSent:
      return "the request could not be sent within " + seconds(options.sendTimeout);
    case DownloadFailure::NoResponse:
      return "the server closed the connection without an answer";
    case DownloadFailure::Silent:
      return "the server said nothing within " + seconds(options.firstDataTimeout);
    case DownloadFailure::StatusRejected:
      if (!result.location.empty()) {
        // No redirect is followed; the address it points to is the one to list.
        const bool toHttps = url.substr(0, 7) == u"http://" &&
                             fromLatin1(result.location).substr(0, 8) == u"https://";
        return "the server answered " + statusOf(result) + " and points to " +
               inQuotes(fromLatin1(result.location), 200) + ", which the client does not follow: " +
               (toHttps ? "list the https:// address" : "list that address");
      }
      return "the server answered " + statusOf(result) +
             ", and the client takes only 200 and 302 answers";
    case DownloadFailure::BadResponse:
      return "the response is malformed (a head larger than 64 KiB, a bad Content-Length or bad "
             "chunked coding)";
    case DownloadFailure::TooLarge:
      return "the body is larger than the client's limit of " + byteSize(options.maxBodyBytes);
    case DownloadFailure::TooSlow:
      return "the response arrived slower than " + byteSize(options.lowSpeedLimit) +
             " a second for " + seconds(options.lowSpeedTime);
    case DownloadFailure::TimedOut:
      // When totalTimeout is not positive, there is no overall limit to name, so only the per-step
      // waits are mentioned.
      if (options.totalTimeout.count() > 0)
        return "the response did not arrive in full within the waits, or within " +
               seconds(options.totalTimeout) + " in all";
      return "the rest of the response did not arrive within the waits";
    case DownloadFailure::CutShort:
      return "the connection ended before the body was complete";
    case DownloadFailure::EmptyBody:
      return "the server answered " + statusOf(result) + " with an empty body";
    case DownloadFailure::NotStored:
      return "the body cannot be kept, in a file under the name the client gives it or in memory";
    case DownloadFailure::HandshakeTimedOut:
      return "the TLS handshake with " + host + " did not complete within " +
             seconds(options.firstDataTimeout);
    case DownloadFailure::PlainHttp:
      return host + " answered in plain HTTP on port " + port +
             ": list the http:// address, or serve TLS there";
    case DownloadFailure::NotTls:
      return host + " answered on port " + port + " with something that is not TLS";
    case DownloadFailure::ProtocolTooOld:
      return host + " offers nothing newer than TLS 1.1, and the client takes TLS 1.2 or newer";
    case DownloadFailure::CertificateExpired:
      return of + " expired on " + dateOf(certificate.notAfter) + ": renew it";
    case DownloadFailure::CertificateNotYetValid:
      return of + " is not valid before " + dateOf(certificate.notBefore) +
             ": check its dates and the server's clock";
    case DownloadFailure::CertificateWrongHost:
      return of + " names " + namesOf(certificate) + ", not " + host +
             ": list an address it names, or give the server a certificate for " + host;
    case DownloadFailure::CertificateUntrusted:
      // A self-signed certificate gets advice of its own; otherwise the issuer's name, read as
      // Latin-1, is quoted in the sentence.
      if (certificate.selfSigned)
        return of +
               " signs itself, and nothing the system trusts issued it: use one from an "
               "authority that clients trust";
      return "nothing the system trusts issued " + of + " (its issuer is " +
             inQuotes(fromLatin1(certificate.issuer)) +
             "): use one from an authority that clients trust, and have the server send the "
             "intermediate certificates with it";
    case DownloadFailure::CertificateRejected:
      // verifyText and detail come from OpenSSL and pass through opensslText, so control
      // characters in them never reach the report.
      return of + " is refused: " + opensslText(certificate.verifyText);
    case DownloadFailure::TlsFailed:
      return "TLS with " + host + " failed (" +
             (result.detail.empty() ? std::string("no reason given") : opensslText(result.detail)) +
             ")";
    case DownloadFailure::Truncated:
      return "the connection ended without TLS close_notify before the body had ended, so the "
             "body may have been cut short on the way";
  }
  return "the download failed";
}

}  // namespace repository::check
