// Our own HTTP client, because the request must be exactly these bytes, the acceptance rule is
// ours, and the cache file may be replaced only at one moment; a library would decide all three.
#include "repository/platform/http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <random>

#include "repository/platform/files.h"
#include "repository/platform/http_response.h"

namespace repository {

namespace {

using Clock = std::chrono::steady_clock;

// Large enough that a fast loopback transfer costs few system calls per megabyte.
constexpr std::size_t kReceiveBuffer = 256 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now; false when the close reported an error (for a file: data not written).
  bool reset() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The body on its way to disk: a temporary file beside the target, created with the first body
// byte, renamed over the target by commit(), and removed on every other path.
class PendingFile {
 public:
  explicit PendingFile(std::string target) : target_(std::move(target)) {}
  ~PendingFile() {
    file_.reset();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  bool write(std::string_view bytes) {
    if (!file_.valid() && !create()) return false;
    while (!bytes.empty()) {
      const ssize_t put = ::write(file_.get(), bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
  }

  bool commit() {
    if (!file_.valid() || !file_.reset()) return false;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
    temporary_.clear();
    return true;
  }

 private:
  // O_EXCL with 0666 instead of mkstemp, so that the file gets the permissions the umask gives
  // every other file without touching the process-wide umask.
  bool create() {
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed() ^
                           static_cast<std::uint64_t>(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[24];
      const auto end = std::to_chars(suffix, suffix + sizeof suffix, random(), 36).ptr;
      std::string name = target_ + ".part-" + std::string(suffix, end);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        file_ = Descriptor(fd);
        temporary_ = std::move(name);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  std::string target_;
  std::string temporary_;
  Descriptor file_;
};

int remainingMilliseconds(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left, 1 << 30));
}

// Waits until the socket is ready for `events` or the deadline passes.
bool waitUntil(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, remainingMilliseconds(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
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

// Connects with the system's own time limit, then makes the socket non-blocking for the waits.
Descriptor connectTo(in_addr address, std::uint16_t port) {
  Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return Descriptor();
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr = address;
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    // An interrupted connect goes on in the background; its outcome arrives as writability.
    if (errno != EINTR) return Descriptor();
    pollfd entry{socket.get(), POLLOUT, 0};
    while (::poll(&entry, 1, -1) < 0)
      if (errno != EINTR) return Descriptor();
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
      return Descriptor();
  }
  const int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) != 0) return Descriptor();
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
      if (!waitUntil(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Reads the response and streams its body into `file`; true when the body is complete.
bool receive(int fd, PendingFile& file, HttpResponseParser& parser, const HttpOptions& options) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(kReceiveBuffer);
  const auto headDeadline = Clock::now() + options.headTimeout;
  bool anyData = false;
  for (;;) {
    if (!parser.headComplete() && Clock::now() >= headDeadline) return false;
    const ssize_t got = ::recv(fd, buffer.get(), kReceiveBuffer, 0);
    if (got > 0) {
      anyData = true;
      std::string_view input(buffer.get(), static_cast<std::size_t>(got));
      while (!input.empty() && parser.status() == HttpResponseParser::Status::NeedMore) {
        const auto body = parser.next(input);
        if (!body.empty() && !file.write(body)) return false;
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
      auto deadline = Clock::now() + wait;
      if (!parser.headComplete()) deadline = std::min(deadline, headDeadline);
      if (!waitUntil(fd, POLLIN, deadline)) return false;
    } else {
      return false;  // reset by the peer, or another error of the connection
    }
  }
  return parser.status() == HttpResponseParser::Status::Complete;
}

}  // namespace

std::optional<HttpTarget> splitHttpUrl(TextView url) {
  std::string text;
  text.reserve(url.size());
  for (const char16_t unit : url) {
    if (unit < 0x21 || unit > 0x7E) return std::nullopt;
    text.push_back(static_cast<char>(unit));
  }
  const auto scheme = text.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  const std::string_view rest = std::string_view(text).substr(scheme + 3);
  const auto slash = rest.find('/');
  auto authority = rest.substr(0, slash);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  HttpTarget target;
  const auto colon = authority.find(':');
  target.host = std::string(authority.substr(0, colon));
  if (target.host.empty()) return std::nullopt;
  if (colon != std::string_view::npos && colon + 1 < authority.size()) {
    const auto digits = authority.substr(colon + 1);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
      return std::nullopt;
    target.port = static_cast<std::uint16_t>(port);
  }
  if (slash != std::string_view::npos) target.path = std::string(rest.substr(slash + 1));
  return target;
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

std::int64_t downloadToFile(TextView url, TextView file, const HttpOptions& options) {
  const auto target = splitHttpUrl(url);
  if (!target) return 0;
  const auto address = resolveIpv4(target->host);
  if (!address) return 0;
  const Descriptor socket = connectTo(*address, target->port);
  if (!socket.valid()) return 0;
  if (!sendAll(socket.get(), httpRequest(*target), Clock::now() + options.sendTimeout)) return 0;
  PendingFile pending(nativePath(file));
  HttpResponseParser parser;
  if (!receive(socket.get(), pending, parser, options)) return 0;
  // An accepted response with an empty body is no document; the previous copy stays.
  if (parser.bodyBytes() == 0 || !pending.commit()) return 0;
  return parser.bodyBytes();
}

}  // namespace repository
