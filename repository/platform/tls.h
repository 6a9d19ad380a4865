#pragma once
// TLS for the HTTP client, through OpenSSL's libssl: the trust that servers are verified against,
// and one client session over a connected non-blocking socket. Verification is always on: TLS 1.2
// or newer, the chain checked against the trust, and the host name or IP address checked against
// the certificate. Nothing here can switch it off; a test can only add certificates to trust.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ssl_ctx_st;
struct ssl_st;
struct x509_store_ctx_st;

namespace repository {

// The certificates a client trusts, with the client settings every session shares. Immutable once
// made, so one trust serves any number of sessions on any number of threads.
class TlsTrust {
 public:
  // The system's trust store, found through OpenSSL's default verify paths, so SSL_CERT_FILE and
  // SSL_CERT_DIR work as in every OpenSSL program. Made once per process, at its first use.
  static std::shared_ptr<const TlsTrust> system();
  // The system's trust and, besides, the certificates of `pem` (PEM text): for tests, which run
  // servers under a certificate authority of their own. Nothing when `pem` holds no certificate.
  static std::shared_ptr<const TlsTrust> systemAnd(std::string_view pem);

  ~TlsTrust();
  TlsTrust(const TlsTrust&) = delete;
  TlsTrust& operator=(const TlsTrust&) = delete;

  // Nothing when the client settings could not be made (out of memory).
  ssl_ctx_st* context() const { return context_; }

 private:
  explicit TlsTrust(ssl_ctx_st* context) : context_(context) {}
  ssl_ctx_st* context_;
};

// What a failed handshake learned of the certificate it rejected, so that a maintainer can be
// told what to mend.
struct CertificateFacts {
  std::vector<std::string> names;  // the DNS names and IP addresses it is for (or its common name)
  std::string issuer;              // the common name (or the whole name) of its issuer
  std::int64_t notBefore = 0;      // its validity, in seconds since 1970-01-01 UTC
  std::int64_t notAfter = 0;
  bool selfSigned = false;  // it is its own issuer
  int verifyError = 0;      // OpenSSL's X509_V_ERR_* code
  std::string verifyText;   // and OpenSSL's text for it
};

// Why a TLS session failed.
enum class TlsError {
  None,
  NoAnswer,                // the server closed the connection before it sent anything
  PlainHttp,               // the server answered in plain HTTP
  NotTls,                  // the server answered with something else that is not TLS
  ProtocolTooOld,          // the server offers nothing newer than TLS 1.1
  CertificateExpired,      // the certificate (or one of its chain) is past its validity
  CertificateNotYetValid,  // or before it
  CertificateWrongHost,    // the leaf certificate is for other names than the URL's host
  CertificateUntrusted,    // no chain from it to a trusted certificate: unknown or self-signed
                           // issuer, or an intermediate that the server does not send
  CertificateRejected,     // any other verification failure (see CertificateFacts)
  HandshakeFailed,         // any other failure of the handshake (see TlsSession::detail)
  Truncated,               // the connection ended without TLS close_notify
  ConnectionLost,          // the connection failed under TLS (reset by the peer, say)
  Failed,                  // an error of TLS after the handshake (see TlsSession::detail)
};

// One TLS client session over a connected non-blocking socket, which the caller owns and waits on.
// Each call does what can be done without blocking and says what it waits for.
class TlsSession {
 public:
  enum class Io { Done, WantRead, WantWrite, Closed, Error };

  // `host` is the URL's host: sent as the SNI name unless it is an IP address, and verified
  // against the certificate either way.
  TlsSession(const TlsTrust& trust, int fd, const std::string& host);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Goes on with the handshake: Done once it has completed, Error when it failed.
  Io handshake();
  // Reads what is there into `buffer`, filling it as far as the data already received allow:
  // Done with `got` > 0, WantRead/WantWrite with nothing yet, Closed after the server's
  // close_notify, Error otherwise (a close without close_notify is error() Truncated).
  Io read(char* buffer, std::size_t size, std::size_t& got);
  // Writes all of `bytes`, or as much as can be written now (`put`); a call after WantRead or
  // WantWrite must pass the same bytes again.
  Io write(std::string_view bytes, std::size_t& put);

  TlsError error() const { return error_; }
  // OpenSSL's reason for a failure, where it gave one.
  const std::string& detail() const { return detail_; }
  const CertificateFacts& certificate() const { return certificate_; }

  // The socket as OpenSSL reaches it, through a BIO of our own.
  struct Socket;

 private:
  // OpenSSL's verification callback: notes the first failure's certificate, never changes the
  // verdict.
  static int noteVerification(int verified, x509_store_ctx_st* store);
  Io failed(int result);
  void classifyHandshakeFailure();

  ssl_st* ssl_ = nullptr;
  std::unique_ptr<Socket> socket_;
  bool handshakeDone_ = false;
  Io ending_ = Io::Done;  // an end met by a read that still had data to hand out
  TlsError error_ = TlsError::None;
  std::string detail_;
  CertificateFacts certificate_;
  bool certificateRecorded_ = false;
};

}  // namespace repository
