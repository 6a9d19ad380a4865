/*
 * Serves scripted replies from one thread: start binds a loopback listener on an ephemeral port
 * and launches serve, which polls the listener in short slices. take accepts a connection, makes
 * it non-blocking, runs the TLS handshake when asked, reads the request head and records it.
 * answer then picks the reply for the request target and plays its steps. One mutex guards the
 * stop flag, replies, recorded requests, reverse mode and connection count, which the test thread
 * may change while serving runs; stopping joins the stop flag with a deadline fixed at
 * construction.
 */
#include "tests/support/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace repository::tests {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a waiting server looks at its stop flag and time limit.
constexpr int kPollSlice = 20;
// A request head longer than this without its empty line makes readRequest return false, so answer
// plays none of the reply's steps.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;

// Reads back the port the kernel chose for port 0; 0 when getsockname fails.
std::uint16_t boundPort(int socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

int loopbackSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Non-blocking so that receive and send return instead of blocking, letting the loops check
// stopping() between poll slices.
void setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

Reply Reply::ok(std::string body) {
  return withStatus("HTTP/1.1 200 OK", std::move(body));
}

Reply Reply::withStatus(std::string_view statusLine, std::string body) {
  Reply reply;
  reply.send(std::string(statusLine) + "\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\n\r\n" + body);
  return reply;
}

Reply& Reply::send(std::string bytes) {
  steps_.push_back({Step::Kind::Send, std::move(bytes), {}});
  return *this;
}

Reply& Reply::sendInPieces(std::string_view bytes, std::size_t pieceSize,
                           std::chrono::milliseconds pause) {
  // A piece size of 0 becomes 1 so the loop advances. Example: 10 bytes in pieces of 4 give sends
  // of 4, 4 and 2 with two pauses, none before the first.
  pieceSize = std::max<std::size_t>(pieceSize, 1);
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
    if (at > 0) this->pause(pause);
    send(std::string(bytes.substr(at, pieceSize)));
  }
  return *this;
}

Reply& Reply::pause(std::chrono::milliseconds duration) {
  steps_.push_back({Step::Kind::Pause, {}, duration});
  return *this;
}

Reply& Reply::reset() {
  steps_.push_back({Step::Kind::Reset, {}, {}});
  return *this;
}

Reply& Reply::holdOpen() {
  steps_.push_back({Step::Kind::HoldOpen, {}, {}});
  return *this;
}

Reply& Reply::closeWithoutNotify() {
  steps_.push_back({Step::Kind::CloseWithoutNotify, {}, {}});
  return *this;
}

// One accepted connection: its bytes in the clear, or through a TLS session.
class ScriptedServer::Connection {
 public:
  // The count is read once, under the server's mutex, so a connection counts against whatever
  // answerInReverse had set when it was accepted.
  Connection(int fd, ScriptedServer& server) : fd_(fd), server_(server), count_(server.count()) {
    if (count_) count_->opened();
  }
  // The count goes down before the close, so that it never counts a connection that the client
  // may already have replaced by another.
  ~Connection() {
    if (count_) count_->closed();
    ::close(fd_);
  }

  // Makes the TLS handshake of a server that speaks TLS; false when it did not complete.
  bool startTls(const fixtures::TlsServerContext& context, std::chrono::milliseconds bytePause) {
    // The callback lets the session give up its waits once the server stops or its deadline
    // passes.
    tls_ = std::make_unique<fixtures::TlsServerSession>(context, fd_,
                                                        [this] { return !server_.stopping(); });
    if (bytePause.count() > 0) tls_->pace(1, bytePause);
    const bool done = tls_->handshake();
    // The byte pace applies to the handshake only; the reply is then sent at full speed.
    tls_->pace(0, {});
    return done;
  }
  fixtures::TlsServerSession* tls() { return tls_.get(); }

  // Bytes that have arrived (> 0), 0 when the client closed, -1 when nothing is there yet and
  // -2 on an error.
  long receive(char* buffer, std::size_t size) {
    if (tls_) return tls_->receive(buffer, size);
    const ssize_t got = ::recv(fd_, buffer, size, 0);
    if (got >= 0) return got;
    // EINTR counts as nothing there yet, so the caller polls and tries again.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
  }
  void waitForData() {
    pollfd entry{fd_, POLLIN, 0};
    ::poll(&entry, 1, kPollSlice);
  }

  bool sendAll(std::string_view bytes) {
    if (tls_) return tls_->send(bytes);
    while (!bytes.empty()) {
      if (server_.stopping()) return false;
      // MSG_NOSIGNAL turns a write to a client that has closed into an error return instead of
      // SIGPIPE ending the test process.
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(sent));
      } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        pollfd entry{fd_, POLLOUT, 0};
        ::poll(&entry, 1, kPollSlice);
      } else {
        return false;  // the client has gone
      }
    }
    return true;
  }

  void reset() {
    // Linger on with a zero timeout makes the close in the destructor send RST instead of FIN.
    const linger abortive{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  }
  // The normal end: over TLS, close_notify first.
  void end() {
    if (tls_) tls_->closeNotify();
  }

 private:
  int fd_;
  ScriptedServer& server_;
  std::shared_ptr<ConnectionCount> count_;
  std::unique_ptr<fixtures::TlsServerSession> tls_;
};

ScriptedServer::ScriptedServer(std::map<std::string, Reply> replies,
                               std::chrono::milliseconds timeLimit)
    : deadline_(SteadyClock::now() + timeLimit), replies_(std::move(replies)) {
  // Started only after the members the thread reads are set.
  start();
}

ScriptedServer::ScriptedServer(Reply reply, std::chrono::milliseconds timeLimit)
    : ScriptedServer(std::map<std::string, Reply>{{"*", std::move(reply)}}, timeLimit) {}

ScriptedServer::ScriptedServer(std::map<std::string, Reply> replies, TlsServing tls,
                               std::chrono::milliseconds timeLimit)
    : deadline_(SteadyClock::now() + timeLimit),
      replies_(std::move(replies)),
      tls_(std::move(tls)),
      tlsContext_(std::make_unique<fixtures::TlsServerContext>(tls_->options)) {
  // On an invalid TLS context nothing listens: listener_ stays -1, port_ 0 and no thread runs,
  // which stop() copes with.
  if (!tlsContext_->valid()) {
    ADD_FAILURE() << "scripted server: cannot set up TLS with the given certificates";
    return;
  }
  start();
}

ScriptedServer::ScriptedServer(Reply reply, TlsServing tls, std::chrono::milliseconds timeLimit)
    : ScriptedServer(std::map<std::string, Reply>{{"*", std::move(reply)}}, std::move(tls),
                     timeLimit) {}

void ScriptedServer::start() {
  listener_ = loopbackSocket();
  if (listener_ < 0 || ::listen(listener_, 16) != 0) {
    ADD_FAILURE() << "scripted server: cannot listen on 127.0.0.1";
    return;
  }
  port_ = boundPort(listener_);
  thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
  stop();
}

Text ScriptedServer::url(std::string_view target, std::string_view host) const {
  return fromLatin1((tls_ ? "https://" : "http://") + std::string(host) + ":" +
                    std::to_string(port_)) +
         fromLatin1(target);
}

void ScriptedServer::setReply(const std::string& target, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[target] = std::move(reply);
}

std::vector<ReceivedRequest> ScriptedServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedServer::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // The thread is joined before the listener is closed, since serve and take poll and accept on
  // listener_ until they see the stop.
  if (thread_.joinable()) thread_.join();
  // Closing the listener makes later connections fail at once, as to a server that is gone,
  // instead of being accepted by the kernel and left unanswered.
  if (listener_ >= 0) ::close(listener_);
  // Reset so that a second stop() closes nothing again.
  listener_ = -1;
}

bool ScriptedServer::stopping() const {
  std::lock_guard lock(mutex_);
  return stop_ || SteadyClock::now() >= deadline_;
}

bool ScriptedServer::sleep(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // Waits until the earlier of the pause's end and the deadline. Example: a 500 ms pause with 200
  // ms left waits 200 ms and returns false, ending the reply.
  const auto until = std::min(SteadyClock::now() + duration, deadline_);
  return !wake_.wait_until(lock, until, [this] { return stop_; }) && SteadyClock::now() < deadline_;
}

void ScriptedServer::serve() {
  while (!stopping()) {
    std::chrono::milliseconds quiet;
    {
      std::lock_guard lock(mutex_);
      // Read under the mutex on every round, so answerInReverse called from the test thread takes
      // effect on the next one.
      quiet = reverseQuiet_;
    }
    if (quiet.count() > 0) {
      answerBatchInReverse(quiet);
      continue;
    }
    pollfd entry{listener_, POLLIN, 0};
    if (::poll(&entry, 1, kPollSlice) <= 0) continue;
    if (auto taken = take()) answer(*taken);
  }
}

// Returns nothing when accept fails, the handshake fails, or the handshake is stalled; the
// Connection is then destroyed, which closes the socket. An incomplete request is still recorded.
std::optional<ScriptedServer::Taken> ScriptedServer::take() {
  const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return std::nullopt;
  setNonBlocking(fd);
  Taken taken{std::make_unique<Connection>(fd, *this), {}, false};
  Connection& connection = *taken.connection;
  if (tls_) {
    if (tls_->stallHandshake) {
      // The stalled connection is held on the serving thread, so no other connection is taken
      // until the client closes or the server stops.
      holdOpen(connection);
      return std::nullopt;
    }
    if (!connection.startTls(*tlsContext_, tls_->handshakeBytePause)) return std::nullopt;
    taken.request.serverName = connection.tls()->serverName();
  }
  taken.complete = readRequest(connection, taken.request);
  std::lock_guard lock(mutex_);
  requests_.push_back(taken.request);
  return taken;
}

// Takes every connection that arrives until none has for `quiet`, then answers the last first.
void ScriptedServer::answerBatchInReverse(std::chrono::milliseconds quiet) {
  std::vector<Taken> batch;
  auto lastArrival = SteadyClock::now();
  while (!stopping()) {
    pollfd entry{listener_, POLLIN, 0};
    if (::poll(&entry, 1, kPollSlice) > 0) {
      if (auto taken = take()) batch.push_back(std::move(*taken));
      lastArrival = SteadyClock::now();
    } else if (!batch.empty() && SteadyClock::now() - lastArrival >= quiet) {
      break;
    }
  }
  // Every connection of the batch stays open until answered, so a ConnectionCount sees them all
  // open at once.
  for (auto taken = batch.rbegin(); taken != batch.rend(); ++taken)
    answer(*taken);
}

void ScriptedServer::answer(Taken& taken) {
  Connection& connection = *taken.connection;
  Reply reply;
  {
    std::lock_guard lock(mutex_);
    // Lookup order: the exact target, then "*", then a 404 reply. The reply is copied under the
    // lock, so setReply meanwhile affects only later connections.
    auto found = replies_.find(taken.request.target);
    if (found == replies_.end()) found = replies_.find("*");
    reply = found != replies_.end()
                ? found->second
                : Reply::withStatus("HTTP/1.1 404 Not Found", "no reply for this target");
  }
  // For an incomplete request or a refused renegotiation no step runs, but the connection still
  // ends normally below.
  bool open = taken.complete && (!tls_ || !tls_->renegotiate || connection.tls()->renegotiate());
  bool notify = true;
  for (const auto& step : reply.steps_) {
    if (!open) break;
    switch (step.kind) {
      case Reply::Step::Kind::Send:
        open = connection.sendAll(step.bytes);
        break;
      case Reply::Step::Kind::Pause:
        open = sleep(step.duration);
        break;
      case Reply::Step::Kind::Reset:
        connection.reset();
        // No close_notify is sent before an abortive close.
        open = notify = false;
        break;
      case Reply::Step::Kind::HoldOpen:
        open = holdOpen(connection);
        break;
      case Reply::Step::Kind::CloseWithoutNotify:
        open = notify = false;
        break;
    }
  }
  if (notify) connection.end();
  // Destroying the Connection lowers the count and closes the socket.
  taken.connection.reset();
}

void ScriptedServer::answerInReverse(std::chrono::milliseconds quiet,
                                     std::shared_ptr<ConnectionCount> count) {
  std::lock_guard lock(mutex_);
  reverseQuiet_ = quiet;
  count_ = std::move(count);
}

void ConnectionCount::opened() {
  const std::lock_guard lock(mutex_);
  // Tracks the peak. Example: open, open, close, open gives open counts 1, 2, 1, 2 and a most of
  // 2.
  most_ = std::max(most_, ++open_);
}

void ConnectionCount::closed() {
  const std::lock_guard lock(mutex_);
  --open_;
}

int ConnectionCount::mostAtOnce() const {
  const std::lock_guard lock(mutex_);
  return most_;
}

// The request up to its empty line. Bytes that cannot begin an HTTP request (a TLS handshake,
// say) are answered at once, as a web server answers them with 400.
bool ScriptedServer::readRequest(Connection& connection, ReceivedRequest& request) {
  char buffer[4096];
  while (request.bytes.find("\r\n\r\n") == std::string::npos) {
    // The size and stop checks come before each receive, so a client that keeps sending cannot
    // keep the loop going past the limit.
    if (request.bytes.size() > kMaxRequestBytes || stopping()) return false;
    // A first byte outside A to Z returns true at once with an empty target, so the reply for ""
    // or "*", else the 404, goes out without waiting for an empty line.
    if (!request.bytes.empty() && (request.bytes[0] < 'A' || request.bytes[0] > 'Z')) return true;
    const long got = connection.receive(buffer, sizeof buffer);
    if (got > 0) {
      request.bytes.append(buffer, static_cast<std::size_t>(got));
    } else if (got == -1) {
      connection.waitForData();
    } else {
      return false;
    }
  }
  const auto lineEnd = request.bytes.find("\r\n");
  const std::string_view line = std::string_view(request.bytes).substr(0, lineEnd);
  const auto first = line.find(' ');
  if (first != std::string_view::npos) {
    const auto second = line.find(' ', first + 1);
    // The text between the first two spaces: "GET /a?b=1 HTTP/1.1" gives "/a?b=1". Without a
    // second space, npos makes substr take the rest of the line.
    request.target = std::string(line.substr(first + 1, second - first - 1));
  }
  return true;
}

bool ScriptedServer::holdOpen(Connection& connection) {
  char buffer[4096];
  while (!stopping()) {
    const long got = connection.receive(buffer, sizeof buffer);
    // Received bytes are discarded; only the client's close or an error ends the hold before the
    // server stops.
    if (got == 0 || got == -2) return false;
    connection.waitForData();
  }
  // Always false, so answer plays no further steps after a hold.
  return false;
}

// The port stays bound but never listens, so the kernel refuses connections to it.
RefusingPort::RefusingPort() : socket_(loopbackSocket()) {
  if (socket_ < 0) ADD_FAILURE() << "cannot bind a loopback port";
  port_ = socket_ < 0 ? 0 : boundPort(socket_);
}

RefusingPort::~RefusingPort() {
  if (socket_ >= 0) ::close(socket_);
}

SilentPort::SilentPort() : listener_(loopbackSocket()) {
  // Backlog 0 makes the accept queue as short as the kernel allows, so it fills after few
  // connections.
  if (listener_ < 0 || ::listen(listener_, 0) != 0) {
    ADD_FAILURE() << "cannot listen on a loopback port";
    return;
  }
  port_ = boundPort(listener_);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  // Connections that complete fill the queue; the first one that does not shows it full.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) break;
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    pollfd entry{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    if (::poll(&entry, 1, 200) <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
        error != 0) {
      ::close(fd);
      return;
    }
    queued_.push_back(fd);
  }
  ADD_FAILURE() << "the accept queue of a loopback listener never filled";
}

SilentPort::~SilentPort() {
  // Closing the queued connections and then the listener frees the port.
  for (const int fd : queued_)
    ::close(fd);
  if (listener_ >= 0) ::close(listener_);
}

}  // namespace repository::tests
