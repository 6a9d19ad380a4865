#pragma once
// The server side of TLS for the loopback servers of tests and benchmarks, through libssl. A
// session runs over a connected non-blocking socket that its caller owns; what it sends goes out
// through a buffer of its own, so a test can pace it (a handshake that trickles in a byte at a
// time) or end the connection without close_notify. Every wait is a short poll after which the
// caller's keep-going test is asked, so a server can always stop.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "tools/tls_fixtures/certificates.h"

struct ssl_ctx_st;
struct ssl_st;
struct bio_st;

namespace repository::fixtures {

struct TlsServerOptions {
  Credentials credentials;
  // The protocol versions offered (OpenSSL's TLS1_x_VERSION); 0 leaves OpenSSL's own bound. A
  // server bounded to TLS 1.1 or older also lowers its security level so that it can offer them.
  int minVersion = 0;
  int maxVersion = 0;
  // The handshake fails unless the client presents a certificate.
  bool requireClientCertificate = false;
  // Sends the chain padded with this many further copies of its first certificate.
  int paddingCertificates = 0;
};

// The settings shared by every session of one server.
class TlsServerContext {
 public:
  explicit TlsServerContext(const TlsServerOptions& options);
  ~TlsServerContext();
  TlsServerContext(const TlsServerContext&) = delete;
  TlsServerContext& operator=(const TlsServerContext&) = delete;

  bool valid() const { return context_ != nullptr; }
  ssl_ctx_st* context() const { return context_; }

 private:
  ssl_ctx_st* context_ = nullptr;
};

class TlsServerSession {
 public:
  using KeepGoing = std::function<bool()>;

  TlsServerSession(const TlsServerContext& context, int fd, KeepGoing keepGoing);
  ~TlsServerSession();
  TlsServerSession(const TlsServerSession&) = delete;
  TlsServerSession& operator=(const TlsServerSession&) = delete;

  // From now on, what the session sends goes out `bytes` at a time with `pause` between.
  void pace(std::size_t bytes, std::chrono::milliseconds pause);

  // Completes the handshake; false when it failed, the client went, or the caller stopped.
  bool handshake();
  // The SNI name the client sent, empty without one.
  std::string serverName() const;

  enum : long { kClosed = 0, kNothingYet = -1, kFailed = -2 };
  // Application data that has arrived (> 0), or kNothingYet (poll the socket), kClosed or kFailed.
  long receive(char* buffer, std::size_t size);
  // Sends `bytes` whole; false when the client went or the caller stopped.
  bool send(std::string_view bytes);
  // Asks the client to renegotiate (TLS 1.2) and waits for its answer; false when it refused.
  bool renegotiate();
  // Sends close_notify (the connection itself stays for the caller to close).
  void closeNotify();

 private:
  bool flush();
  // Moves what has arrived on the socket into the session: false when the client has gone.
  bool fill();
  bool waitForSocket(short events);

  ssl_st* ssl_ = nullptr;
  bio_st* in_ = nullptr;
  bio_st* out_ = nullptr;
  int fd_;
  KeepGoing keepGoing_;
  std::size_t paceBytes_ = 0;
  std::chrono::milliseconds pause_{0};
};

}  // namespace repository::fixtures
