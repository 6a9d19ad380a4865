#include "bench/support/memory_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>

namespace repository::bench {

namespace {

// With `more`, the bytes wait for the next send to go out with it, as a server's head goes out
// in one piece with its body.
bool sendAll(int connection, std::string_view bytes, bool more = false) {
  // Sends at most 4 MiB (4 << 20) per call, and a short send leaves the rest in the view for the
  // next pass; MSG_NOSIGNAL makes a closed peer a failed send instead of a SIGPIPE.
  while (!bytes.empty()) {
    const ssize_t sent =
        ::send(connection, bytes.data(), std::min<std::size_t>(bytes.size(), 4 << 20),
               MSG_NOSIGNAL | (more ? MSG_MORE : 0));
    // Zero or an error ends with false, and the caller then skips the body.
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

MemoryServer::MemoryServer(std::map<std::string, std::string> bodies, Options options)
    : bodies_(std::move(bodies)), options_(std::move(options)) {
  if (options_.tls) {
    tls_ = std::make_unique<fixtures::TlsServerContext>(*options_.tls);
    // A TLS context that is not valid leaves port_ at zero, so ready() is false and no thread
    // starts.
    if (!tls_->valid()) return;
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The zeroed address asks for port 0, which lets the system choose a free port that getsockname
  // then reads back; on any failure port_ stays 0.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      ::listen(listener_, 128) ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size))
    return;
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

MemoryServer::~MemoryServer() {
  stop_ = true;
  // The join comes first so that no new connection can raise answering_ once the wait below has
  // begun.
  if (thread_.joinable()) thread_.join();
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return answering_ == 0; });
  lock.unlock();
  if (listener_ >= 0) ::close(listener_);
}

std::string MemoryServer::url(const std::string& target) const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + target;
}

void MemoryServer::serve() {
  while (!stop_) {
    pollfd entry{listener_, POLLIN, 0};
    // The 50 ms timeout bounds how long the loop takes to notice stop_.
    if (::poll(&entry, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    {
      const std::lock_guard lock(mutex_);
      // The count goes up before any thread starts, so the destructor waits even for a connection
      // whose thread has not run yet.
      ++answering_;
    }
    if (!options_.concurrent) {
      answer(connection);
      continue;
    }
    try {
      std::thread([this, connection] { answer(connection); }).detach();
    } catch (const std::system_error&) {
      answer(connection);
    }
  }
}

std::pair<std::string, const std::string*> MemoryServer::responseTo(
    const std::string& request) const {
  // The target lies between the first and second spaces of the request line, so "GET /a HTTP/1.1"
  // gives "/a".
  const std::size_t start = request.find(' ') + 1;
  const std::string target = request.substr(start, request.find(' ', start) - start);
  // The delay runs on the answering thread, so concurrent connections each wait their own delay
  // side by side.
  if (options_.delay.count() > 0) std::this_thread::sleep_for(options_.delay);
  const auto found = bodies_.find(target);
  // The pointer refers into bodies_ or options_, which live as long as the server does.
  const std::string* body = found != bodies_.end() ? &found->second
                            : options_.otherwise   ? &*options_.otherwise
                                                   : nullptr;
  if (!body) return {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", nullptr};
  return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body->size()) + "\r\n\r\n", body};
}

void MemoryServer::answer(int connection) {
  if (tls_) {
    answerOverTls(connection);
  } else {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    const auto [head, body] = responseTo(request);
    // With a non-empty body, MSG_MORE holds the head back until the body is sent.
    if (sendAll(connection, head, body && !body->empty()) && body) sendAll(connection, *body);
  }
  ::close(connection);
  // The count drops only after the socket is closed; notify_all wakes a destructor that is waiting
  // on idle_.
  const std::lock_guard lock(mutex_);
  --answering_;
  idle_.notify_all();
}

void MemoryServer::answerOverTls(int connection) {
  // Non-blocking, so receive reports kNothingYet instead of waiting, and the loop can check stop_
  // every 50 ms.
  const int flags = ::fcntl(connection, F_GETFL);
  ::fcntl(connection, F_SETFL, flags | O_NONBLOCK);
  fixtures::TlsServerSession session(*tls_, connection, [this] { return !stop_; });
  // Every return in this method, the early ones included, goes back to answer(), which closes the
  // socket and lowers the count.
  if (!session.handshake()) return;
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const long got = session.receive(buffer, sizeof buffer);
    if (got > 0) {
      request.append(buffer, static_cast<std::size_t>(got));
    } else if (got != fixtures::TlsServerSession::kNothingYet) {
      return;
    } else {
      pollfd entry{connection, POLLIN, 0};
      ::poll(&entry, 1, 50);
      if (stop_) return;
    }
  }
  const auto [head, body] = responseTo(request);
  // The head goes out in one record with the start of the body, as a server's head goes out in
  // one piece with its body.
  if (body && !body->empty()) {
    // 16 KiB is the largest TLS record payload; for example, a 40-byte head and a 100000-byte body
    // send 16344 body bytes with the head and the rest afterwards.
    const std::size_t first = std::min<std::size_t>(body->size(), 16 * 1024 - head.size());
    if (session.send(head + body->substr(0, first)))
      session.send(std::string_view(*body).substr(first));
  } else {
    session.send(head);
  }
  session.closeNotify();
}

}  // namespace repository::bench
