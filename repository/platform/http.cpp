// Our own HTTP client, because the request must be exactly these bytes, the acceptance rule is
// ours, and the cache file may be replaced only at one moment; a library would decide all three.
#include "repository/platform/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <utility>

#include "repository/platform/files.h"
#include "repository/platform/http_response.h"

namespace repository {

namespace {

using Clock = std::chrono::steady_clock;

// Large enough that a fast loopback transfer costs few system calls per megabyte.
constexpr std::size_t kReceiveBuffer = 256 * 1024;

// The connection's socket, closed when it goes.
class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket& operator=(Socket&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

int remainingMilliseconds(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left, 1 << 30));
}

enum class Wait { Ready, TimedOut, Failed };

// Waits until the socket is ready for `events` or the deadline passes.
Wait waitUntil(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, remainingMilliseconds(deadline));
    if (ready > 0) return Wait::Ready;
    if (ready == 0) return Wait::TimedOut;
    if (errno != EINTR) return Wait::Failed;
  }
}

// The deadline `wait` after `from`, or no deadline for a wait of zero or less.
Clock::time_point deadlineAfter(Clock::time_point from, std::chrono::milliseconds wait) {
  return wait > std::chrono::milliseconds::zero() ? from + wait : Clock::time_point::max();
}

// Connects without blocking, so that a host that drops the attempts costs the deadline and not
// the system's limit (over two minutes on Linux).
Socket connectTo(std::uint32_t address, std::uint16_t port, Clock::time_point deadline) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return Socket();
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = address;
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    // The attempt goes on in the background; its outcome arrives as writability.
    if (errno != EINPROGRESS && errno != EINTR) return Socket();
    if (waitUntil(socket.get(), POLLOUT, deadline) != Wait::Ready) return Socket();
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
      return Socket();
  }
  return socket;
}

// The bytes of one connection: the socket itself for plain HTTP, TLS over it for https://.
class Connection {
 public:
  enum class Received { Data, WaitRead, WaitWrite, Closed, ClosedUnconfirmed, Failed };

  explicit Connection(Socket socket) : socket_(std::move(socket)) {}

  // Makes the TLS handshake, within `deadline`; None once it has completed.
  DownloadFailure startTls(const TlsTrust& trust, const std::string& host,
                           Clock::time_point deadline) {
    tls_ = std::make_unique<TlsSession>(trust, socket_.get(), host);
    for (;;) {
      const TlsSession::Io io = tls_->handshake();
      if (io == TlsSession::Io::Done) return DownloadFailure::None;
      if (io != TlsSession::Io::WantRead && io != TlsSession::Io::WantWrite)
        return failureOf(tls_->error());
      const short events = io == TlsSession::Io::WantRead ? POLLIN : POLLOUT;
      const Wait wait = waitUntil(socket_.get(), events, deadline);
      if (wait == Wait::TimedOut) return DownloadFailure::HandshakeTimedOut;
      if (wait == Wait::Failed) return DownloadFailure::NotConnected;
    }
  }

  bool sendAll(std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
      std::size_t sent = 0;
      short events = POLLOUT;
      if (tls_) {
        const TlsSession::Io io = tls_->write(bytes, sent);
        if (io == TlsSession::Io::WantRead)
          events = POLLIN;
        else if (io != TlsSession::Io::Done && io != TlsSession::Io::WantWrite)
          return false;
      } else {
        const ssize_t put = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (put < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        sent = put > 0 ? static_cast<std::size_t>(put) : 0;
      }
      bytes.remove_prefix(sent);
      if (sent == 0 && waitUntil(socket_.get(), events, deadline) != Wait::Ready) return false;
    }
    return true;
  }

  // Takes what has arrived into `buffer` (`got` bytes, for Data), or says what to wait for.
  Received receive(char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (tls_) {
      switch (tls_->read(buffer, size, got)) {
        case TlsSession::Io::Done:
          return Received::Data;
        case TlsSession::Io::WantRead:
          return Received::WaitRead;
        case TlsSession::Io::WantWrite:
          return Received::WaitWrite;
        case TlsSession::Io::Closed:
          return Received::Closed;
        case TlsSession::Io::Error:
          return tls_->error() == TlsError::Truncated ? Received::ClosedUnconfirmed
                                                      : Received::Failed;
      }
    }
    const ssize_t read = ::recv(socket_.get(), buffer, size, 0);
    if (read > 0) {
      got = static_cast<std::size_t>(read);
      return Received::Data;
    }
    if (read == 0) return Received::Closed;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return Received::WaitRead;
    return Received::Failed;  // reset by the peer, or another error of the connection
  }

  int fd() const { return socket_.get(); }
  // The session of an https:// connection, once it has one.
  const TlsSession* tls() const { return tls_.get(); }

 private:
  static DownloadFailure failureOf(TlsError error) {
    switch (error) {
      case TlsError::None:
      case TlsError::NoAnswer:
      case TlsError::Truncated:
      case TlsError::ConnectionLost:
        return DownloadFailure::NoResponse;
      case TlsError::PlainHttp:
        return DownloadFailure::PlainHttp;
      case TlsError::NotTls:
        return DownloadFailure::NotTls;
      case TlsError::ProtocolTooOld:
        return DownloadFailure::ProtocolTooOld;
      case TlsError::CertificateExpired:
        return DownloadFailure::CertificateExpired;
      case TlsError::CertificateNotYetValid:
        return DownloadFailure::CertificateNotYetValid;
      case TlsError::CertificateWrongHost:
        return DownloadFailure::CertificateWrongHost;
      case TlsError::CertificateUntrusted:
        return DownloadFailure::CertificateUntrusted;
      case TlsError::CertificateRejected:
        return DownloadFailure::CertificateRejected;
      case TlsError::HandshakeFailed:
      case TlsError::Failed:
        break;
    }
    return DownloadFailure::TlsFailed;
  }

  Socket socket_;
  std::unique_ptr<TlsSession> tls_;
};

// The low-speed rule: the bytes of the last low-speed time, kept per tenth of it, so that the
// rate over (nearly) the whole time is known at every moment without remembering every arrival.
class SpeedWatch {
 public:
  SpeedWatch(const HttpOptions& options, Clock::time_point start)
      : limit_(options.lowSpeedLimit),
        time_(options.lowSpeedTime),
        slice_(std::max<Clock::duration>(time_ / kSlices, std::chrono::milliseconds(1))),
        start_(start),
        sliceStart_(start) {}

  void arrived(std::size_t bytes, Clock::time_point now) {
    if (!enabled()) return;
    advance(now);
    counts_[current_] += bytes;
  }

  // Whether the response has arrived for the whole low-speed time, below the limit.
  bool tooSlow(Clock::time_point now) {
    if (!enabled() || now - start_ < time_) return false;
    advance(now);
    std::uint64_t bytes = 0;
    for (const std::uint64_t count : counts_)
      bytes += count;
    // The slices kept cover the current one and the kSlices - 1 before it.
    const auto covered =
        std::chrono::duration<double>(slice_ * (kSlices - 1) + (now - sliceStart_));
    return static_cast<double>(bytes) < static_cast<double>(limit_) * covered.count();
  }

  // When tooSlow can next change its answer without any bytes arriving.
  Clock::time_point nextCheck() const {
    if (!enabled()) return Clock::time_point::max();
    return std::max(sliceStart_ + slice_, start_ + time_);
  }

 private:
  static constexpr int kSlices = 10;

  bool enabled() const { return limit_ > 0 && time_ > Clock::duration::zero(); }

  // Moves the current slice up to `now`, emptying the slices passed.
  void advance(Clock::time_point now) {
    const auto behind = (now - sliceStart_) / slice_;
    if (behind <= 0) return;
    if (behind >= kSlices) {
      counts_.fill(0);  // silent for the whole time; which slice is current no longer matters
    } else {
      for (auto moved = behind; moved > 0; --moved) {
        current_ = (current_ + 1) % kSlices;
        counts_[current_] = 0;
      }
    }
    sliceStart_ += behind * slice_;
  }

  std::int64_t limit_;
  Clock::duration time_;
  Clock::duration slice_;
  Clock::time_point start_;
  Clock::time_point sliceStart_;
  std::array<std::uint64_t, kSlices> counts_{};
  int current_ = 0;
};

// Why the parser gave up on a response.
DownloadFailure failureOf(const HttpResponseParser& parser) {
  switch (parser.error()) {
    case HttpResponseParser::Error::RejectedStatus:
      return DownloadFailure::StatusRejected;
    case HttpResponseParser::Error::CutShort:
      return DownloadFailure::CutShort;
    case HttpResponseParser::Error::NoResponse:
      return DownloadFailure::NoResponse;
    case HttpResponseParser::Error::Truncated:
      return DownloadFailure::Truncated;
    default:
      return DownloadFailure::BadResponse;
  }
}

// Reads the response and streams its body into `body`; None when the body is complete. Fails as
// soon as a wait, the head's time, the low-speed rule, the total deadline or the body limit is
// passed.
DownloadFailure receive(Connection& connection, BodySink& body, HttpResponseParser& parser,
                        const HttpOptions& options, Clock::time_point totalDeadline) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReceiveBuffer);
  const auto start = Clock::now();
  const auto headDeadline = start + options.headTimeout;
  SpeedWatch speed(options, start);
  auto lastArrival = start;
  bool anyData = false;
  for (;;) {
    const auto now = Clock::now();
    if (now >= totalDeadline) return DownloadFailure::TimedOut;
    if (speed.tooSlow(now)) return DownloadFailure::TooSlow;
    // A server that has said nothing at all is silent, whichever wait ran out first.
    if (!parser.headComplete() && now >= headDeadline)
      return anyData ? DownloadFailure::TimedOut : DownloadFailure::Silent;
    std::size_t got = 0;
    const auto received = connection.receive(buffer.get(), kReceiveBuffer, got);
    if (received == Connection::Received::Data) {
      anyData = true;
      lastArrival = Clock::now();
      speed.arrived(got, lastArrival);
      std::string_view input(buffer.get(), got);
      while (!input.empty() && parser.status() == HttpResponseParser::Status::NeedMore) {
        const auto bytes = parser.next(input);
        if (parser.contentLength() > options.maxBodyBytes ||
            parser.bodyBytes() > options.maxBodyBytes)
          return DownloadFailure::TooLarge;
        if (!bytes.empty() && !body.write(bytes)) return DownloadFailure::NotStored;
      }
      if (parser.status() != HttpResponseParser::Status::NeedMore) break;
    } else if (received == Connection::Received::Closed ||
               received == Connection::Received::ClosedUnconfirmed) {
      parser.finish(received == Connection::Received::Closed);
      break;
    } else if (received == Connection::Received::WaitRead ||
               received == Connection::Received::WaitWrite) {
      // Silence on a body that only the close ends is a failure too: a peer that stops sending
      // without closing may not have sent everything.
      const auto wait = !anyData ? options.firstDataTimeout
                        : parser.framing() == HttpResponseParser::Framing::UntilClose
                            ? options.silenceTimeout
                            : options.dataTimeout;
      const auto silenceDeadline = lastArrival + wait;
      if (now >= silenceDeadline)
        return anyData ? DownloadFailure::TimedOut : DownloadFailure::Silent;
      auto deadline = std::min({silenceDeadline, totalDeadline, speed.nextCheck()});
      if (!parser.headComplete()) deadline = std::min(deadline, headDeadline);
      const short events = received == Connection::Received::WaitRead ? POLLIN : POLLOUT;
      // On a timeout the checks at the top of the loop tell which deadline it was.
      if (waitUntil(connection.fd(), events, deadline) == Wait::Failed)
        return DownloadFailure::CutShort;
    } else if (connection.tls() != nullptr && connection.tls()->error() == TlsError::Failed) {
      return DownloadFailure::TlsFailed;
    } else {
      return anyData ? DownloadFailure::CutShort : DownloadFailure::NoResponse;
    }
  }
  return parser.status() == HttpResponseParser::Status::Complete ? DownloadFailure::None
                                                                 : failureOf(parser);
}

}  // namespace

namespace {

// Where the parts of a URL stand in it, as positions, so that whether it is fetched can be told
// without copying it.
struct UrlParts {
  bool tls = false;
  std::size_t hostBegin = 0, hostEnd = 0;
  std::uint16_t port = 80;
  std::size_t pathBegin = TextView::npos;  // after the "/" that ends the authority; npos: none
};

std::optional<UrlParts> locateUrlParts(TextView url) {
  if (!isPrintableAscii(url)) return std::nullopt;
  const auto scheme = url.find(u"://");
  if (scheme == TextView::npos) return std::nullopt;
  UrlParts parts;
  const TextView name = url.substr(0, scheme);
  parts.tls =
      name.size() == 5 && std::equal(name.begin(), name.end(), u"https",
                                     [](char16_t a, char16_t b) { return (a | 0x20) == b; });
  parts.port = parts.tls ? 443 : 80;
  const std::size_t authorityBegin = scheme + 3;
  const auto slash = url.find(u'/', authorityBegin);
  const std::size_t authorityEnd = slash == TextView::npos ? url.size() : slash;
  parts.hostBegin = authorityBegin;
  for (std::size_t i = authorityEnd; i > authorityBegin; --i) {
    if (url[i - 1] == u'@') {
      parts.hostBegin = i;
      break;
    }
  }
  const TextView authority = url.substr(parts.hostBegin, authorityEnd - parts.hostBegin);
  const auto colon = authority.find(u':');
  parts.hostEnd = parts.hostBegin + (colon == TextView::npos ? authority.size() : colon);
  if (parts.hostEnd == parts.hostBegin) return std::nullopt;
  if (colon != TextView::npos && colon + 1 < authority.size()) {
    unsigned port = 0;
    for (const char16_t digit : authority.substr(colon + 1)) {
      if (digit < u'0' || digit > u'9') return std::nullopt;
      port = port * 10 + (digit - u'0');
      if (port > 65535) return std::nullopt;
    }
    if (port == 0) return std::nullopt;
    parts.port = static_cast<std::uint16_t>(port);
  }
  if (slash != TextView::npos) parts.pathBegin = slash + 1;
  return parts;
}

std::string asciiOf(TextView text) {
  return std::string(text.begin(), text.end());
}

}  // namespace

std::optional<HttpTarget> splitHttpUrl(TextView url) {
  const auto parts = locateUrlParts(url);
  if (!parts) return std::nullopt;
  HttpTarget target;
  target.host = asciiOf(url.substr(parts->hostBegin, parts->hostEnd - parts->hostBegin));
  target.port = parts->port;
  target.tls = parts->tls;
  if (parts->pathBegin != TextView::npos) target.path = asciiOf(url.substr(parts->pathBegin));
  return target;
}

bool isFetchedUrl(TextView url) {
  return locateUrlParts(url).has_value();
}

bool settlesFetching(TextView prefix) {
  // The "/" that ends the authority is in the prefix: what follows can only add to the path.
  const auto parts = locateUrlParts(prefix);
  return parts && parts->pathBegin != TextView::npos;
}

std::string httpRequest(const HttpTarget& target) {
  std::string request = "GET /";
  request += target.path;
  request += " HTTP/1.1\r\nAccept: */*\r\nHost: ";
  request += target.host;
  if (target.port != target.defaultPort()) {
    request += ':';
    request += std::to_string(target.port);
  }
  request += "\r\nConnection: close\r\n\r\n";
  return request;
}

bool isUnanswered(DownloadFailure failure) {
  return failure == DownloadFailure::UnknownHost || failure == DownloadFailure::NotConnected ||
         failure == DownloadFailure::Silent || failure == DownloadFailure::HandshakeTimedOut;
}

namespace {

// The hosts of a download on its own: every name asked of the system's resolver.
class ResolvingEveryTime final : public HostDirectory {
 public:
  Address find(const std::string& host, std::uint16_t, Deadline deadline) override {
    const auto address = systemResolver().resolve(host, deadline);
    return address ? Address{*address} : Address{0, DownloadFailure::UnknownHost};
  }
  void outcome(const std::string&, std::uint16_t, DownloadFailure) override {}
};

// The whole exchange, once the host has an address.
DownloadResult exchange(const HttpTarget& target, std::uint32_t address, BodySink& body,
                        const HttpOptions& options, Clock::time_point connected,
                        Clock::time_point totalDeadline);

}  // namespace

DownloadResult download(TextView url, BodySink& body, const HttpOptions& options) {
  ResolvingEveryTime hosts;
  return download(url, body, options, hosts);
}

DownloadResult download(TextView url, BodySink& body, const HttpOptions& options,
                        HostDirectory& hosts) {
  DownloadResult result;
  const auto totalDeadline = deadlineAfter(Clock::now(), options.totalTimeout);
  const auto target = splitHttpUrl(url);
  if (!target) {
    result.failure = DownloadFailure::UrlNotFetched;
    return result;
  }
  // Finding the host, connecting and the handshake share the first-data wait: none of them can
  // stretch it, however slow the name server or the host.
  const auto connected =
      std::min(deadlineAfter(Clock::now(), options.firstDataTimeout), totalDeadline);
  const auto address = hosts.find(target->host, target->port, connected);
  if (address.failure != DownloadFailure::None) {
    result.failure = address.failure;
    return result;
  }
  result = exchange(*target, address.ipv4, body, options, connected, totalDeadline);
  hosts.outcome(target->host, target->port, result.failure);
  return result;
}

namespace {

DownloadResult exchange(const HttpTarget& target, std::uint32_t address, BodySink& body,
                        const HttpOptions& options, Clock::time_point connected,
                        Clock::time_point totalDeadline) {
  DownloadResult result;
  const auto fail = [&result](DownloadFailure failure) {
    result.failure = failure;
    return result;
  };
  Connection connection(connectTo(address, target.port, connected));
  if (connection.fd() < 0) return fail(DownloadFailure::NotConnected);
  if (target.tls) {
    const auto trust = options.trust ? options.trust : TlsTrust::system();
    const DownloadFailure handshake = connection.startTls(*trust, target.host, connected);
    if (handshake != DownloadFailure::None) {
      result.detail = connection.tls()->detail();
      result.certificate = connection.tls()->certificate();
      return fail(handshake == DownloadFailure::HandshakeTimedOut && Clock::now() >= totalDeadline
                      ? DownloadFailure::TimedOut
                      : handshake);
    }
  }
  if (!connection.sendAll(httpRequest(target),
                          std::min(Clock::now() + options.sendTimeout, totalDeadline)))
    return fail(DownloadFailure::NotSent);
  HttpResponseParser parser;
  DownloadFailure received = receive(connection, body, parser, options, totalDeadline);
  if (parser.gotStatusLine()) result.statusLine = parser.statusLine();
  if (parser.rejected()) {
    // Whatever ended the reading of its head, the server had said no.
    received = DownloadFailure::StatusRejected;
    result.location = parser.location();
  }
  if (received == DownloadFailure::TlsFailed) result.detail = connection.tls()->detail();
  if (received != DownloadFailure::None) return fail(received);
  // An accepted response with an empty body is no document.
  if (parser.bodyBytes() == 0) return fail(DownloadFailure::EmptyBody);
  result.bytes = parser.bodyBytes();
  return result;
}

}  // namespace

DownloadResult download(TextView url, TextView file, const HttpOptions& options) {
  // The body goes to a replacement of the file that takes its place only once complete, so the
  // previous copy stays on any failure.
  class Replacement final : public BodySink {
   public:
    explicit Replacement(TextView file) : file_(file) {}
    bool write(std::string_view bytes) override { return file_.write(bytes); }
    bool commit() { return file_.commit(); }

   private:
    FileReplacement file_;
  } pending(file);
  DownloadResult result = download(url, pending, options);
  if (result.failure == DownloadFailure::None && !pending.commit()) {
    result.failure = DownloadFailure::NotStored;
    result.bytes = 0;
  }
  return result;
}

std::int64_t downloadToFile(TextView url, TextView file, const HttpOptions& options) {
  return download(url, file, options).bytes;
}

}  // namespace repository
