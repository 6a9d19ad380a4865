// Our own HTTP client, because the request must be exactly these bytes, the acceptance rule is
// ours, and the cache file may be replaced only at one moment; a library would decide all three.
#include "repository/platform/http.h"

#include <arpa/inet.h>
#include <netdb.h>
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

std::optional<in_addr> resolveIpv4(const std::string& host) {
  in_addr address{};
  if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return address;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    return std::nullopt;
  std::optional<in_addr> result;
  if (found->ai_family == AF_INET && found->ai_addr != nullptr)
    result = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return result;
}

// Connects without blocking, so that a host that drops the attempts costs the deadline and not
// the system's limit (over two minutes on Linux).
Socket connectTo(in_addr address, std::uint16_t port, Clock::time_point deadline) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return Socket();
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr = address;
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

bool sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (waitUntil(fd, POLLOUT, deadline) != Wait::Ready) return false;
    } else {
      return false;
    }
  }
  return true;
}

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
    default:
      return DownloadFailure::BadResponse;
  }
}

// Reads the response and streams its body into `body`; None when the body is complete. Fails as
// soon as a wait, the head's time, the low-speed rule, the total deadline or the body limit is
// passed.
DownloadFailure receive(int fd, BodySink& body, HttpResponseParser& parser,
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
    if (!parser.headComplete() && now >= headDeadline) return DownloadFailure::TimedOut;
    const ssize_t got = ::recv(fd, buffer.get(), kReceiveBuffer, 0);
    if (got > 0) {
      anyData = true;
      lastArrival = Clock::now();
      speed.arrived(static_cast<std::size_t>(got), lastArrival);
      std::string_view input(buffer.get(), static_cast<std::size_t>(got));
      while (!input.empty() && parser.status() == HttpResponseParser::Status::NeedMore) {
        const auto bytes = parser.next(input);
        if (parser.contentLength() > options.maxBodyBytes ||
            parser.bodyBytes() > options.maxBodyBytes)
          return DownloadFailure::TooLarge;
        if (!bytes.empty() && !body.write(bytes)) return DownloadFailure::NotStored;
      }
      if (parser.status() != HttpResponseParser::Status::NeedMore) break;
    } else if (got == 0) {
      parser.finish();
      break;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Silence on a body that only the close ends is a failure too: a peer that stops sending
      // without closing may not have sent everything.
      const auto wait = !anyData ? options.firstDataTimeout
                        : parser.framing() == HttpResponseParser::Framing::UntilClose
                            ? options.silenceTimeout
                            : options.dataTimeout;
      const auto silenceDeadline = lastArrival + wait;
      if (now >= silenceDeadline)
        return anyData ? DownloadFailure::TimedOut : DownloadFailure::NoResponse;
      auto deadline = std::min({silenceDeadline, totalDeadline, speed.nextCheck()});
      if (!parser.headComplete()) deadline = std::min(deadline, headDeadline);
      // On a timeout the checks at the top of the loop tell which deadline it was.
      if (waitUntil(fd, POLLIN, deadline) == Wait::Failed) return DownloadFailure::CutShort;
    } else {
      // Reset by the peer, or another error of the connection.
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
  std::size_t hostBegin = 0, hostEnd = 0;
  std::uint16_t port = 80;
  std::size_t pathBegin = TextView::npos;  // after the "/" that ends the authority; npos: none
};

std::optional<UrlParts> locateUrlParts(TextView url) {
  if (!isPrintableAscii(url)) return std::nullopt;
  const auto scheme = url.find(u"://");
  if (scheme == TextView::npos) return std::nullopt;
  const std::size_t authorityBegin = scheme + 3;
  const auto slash = url.find(u'/', authorityBegin);
  const std::size_t authorityEnd = slash == TextView::npos ? url.size() : slash;
  UrlParts parts;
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
  if (target.port != 80) {
    request += ':';
    request += std::to_string(target.port);
  }
  request += "\r\nConnection: close\r\n\r\n";
  return request;
}

DownloadResult download(TextView url, BodySink& body, const HttpOptions& options) {
  DownloadResult result;
  const auto fail = [&result](DownloadFailure failure) {
    result.failure = failure;
    return result;
  };
  const auto totalDeadline = deadlineAfter(Clock::now(), options.totalTimeout);
  const auto target = splitHttpUrl(url);
  if (!target) return fail(DownloadFailure::UrlNotFetched);
  const auto address = resolveIpv4(target->host);
  if (!address) return fail(DownloadFailure::UnknownHost);
  const Socket socket =
      connectTo(*address, target->port,
                std::min(deadlineAfter(Clock::now(), options.firstDataTimeout), totalDeadline));
  if (!socket.valid()) return fail(DownloadFailure::NotConnected);
  if (!sendAll(socket.get(), httpRequest(*target),
               std::min(Clock::now() + options.sendTimeout, totalDeadline)))
    return fail(DownloadFailure::NotSent);
  HttpResponseParser parser;
  const DownloadFailure received = receive(socket.get(), body, parser, options, totalDeadline);
  if (parser.headComplete() || parser.error() == HttpResponseParser::Error::RejectedStatus)
    result.statusLine = parser.statusLine();
  if (received != DownloadFailure::None) return fail(received);
  // An accepted response with an empty body is no document.
  if (parser.bodyBytes() == 0) return fail(DownloadFailure::EmptyBody);
  result.bytes = parser.bodyBytes();
  return result;
}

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
