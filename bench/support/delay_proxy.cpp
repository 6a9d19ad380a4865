/*
 * Puts a loopback TCP relay with an artificial round-trip time between clients and the port in
 * upstream_. The constructor opens listening sockets on ports the kernel chooses and, only if
 * every one succeeds, starts one acceptor thread that polls them. Each accepted connection gets a
 * detached thread that either relays it, delaying bytes in both directions, or, on a dead port,
 * only holds it open. stop_, the count carrying_ under mutex_ and the condition idle_ are shared
 * with those threads. The destructor raises stop_, joins the acceptor, waits for the count to
 * reach zero and only then closes the listeners.
 */
#include "bench/support/delay_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <system_error>

namespace repository::bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPollSlice = 20;  // milliseconds between two looks at the stop flag

// Bytes on their way in one direction, each piece with the moment it may go on.
struct Line {
  struct Piece {
    Clock::time_point due;
    std::string bytes;
  };
  std::deque<Piece> pieces;
  bool ended = false;  // the sender has closed its side
  bool shut = false;   // and that close has been passed on
  bool failed = false;

  // Takes what the socket has, due `delay` from now (and not before `notBefore`).
  void take(int from, Clock::duration delay, Clock::time_point notBefore) {
    char buffer[64 * 1024];
    // A non-blocking read of at most 64 KiB. Zero means the peer closed its sending side; a
    // would-block or interrupted read simply brings nothing new.
    const ssize_t got = ::recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      // Due time is delay after the later of now and notBefore. With a 100 ms round trip, half is
      // 50 ms, so client bytes read 10 ms after opening are due at opened + 150 ms. Within one
      // Line, due times only grow, so the deque stays in order.
      pieces.push_back({std::max(Clock::now(), notBefore) + delay,
                        std::string(buffer, static_cast<std::size_t>(got))});
    } else if (got == 0) {
      ended = true;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      failed = true;
    }
  }
  // Passes on what is due; false when the receiver has gone.
  bool pass(int to) {
    // Pieces go out in order and whole: a short send continues with the rest, and a send of zero
    // or less counts as the receiver being gone.
    while (!pieces.empty() && pieces.front().due <= Clock::now()) {
      std::string_view bytes = pieces.front().bytes;
      while (!bytes.empty()) {
        const ssize_t sent = ::send(to, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
      }
      pieces.pop_front();
    }
    // Only the write half is shut, once everything queued has gone, so the other direction keeps
    // flowing.
    if (ended && pieces.empty() && !shut) {
      ::shutdown(to, SHUT_WR);
      shut = true;
    }
    return true;
  }
  std::optional<Clock::time_point> next() const {
    if (pieces.empty()) return std::nullopt;
    return pieces.front().due;
  }
};

int connectUpstream(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace

DelayProxy::DelayProxy(int ports, std::chrono::milliseconds roundTrip, int deadPorts)
    : roundTrip_(roundTrip) {
  for (int i = 0; i < ports; ++i) {
    Listener listener;
    listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The last deadPorts listeners are dead: with 5 ports and 2 dead, those are indices 3 and 4.
    listener.dead = i >= ports - deadPorts;
    // The zeroed address carries port 0, which lets the kernel choose a port; getsockname then
    // reads back the one chosen.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener.fd < 0 ||
        ::bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.fd, 4096) != 0 ||
        ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      if (listener.fd >= 0) ::close(listener.fd);
      // On any failure the constructor returns with ready_ false and no acceptor thread. Listeners
      // opened earlier stay in listeners_ for the destructor to close.
      return;
    }
    listener.port = ntohs(address.sin_port);
    listeners_.push_back(listener);
  }
  ready_ = true;
  acceptor_ = std::thread([this] { accept(); });
}

DelayProxy::~DelayProxy() {
  stop_ = true;
  // Joining the acceptor first means no new connection can raise the count while the destructor
  // waits for it to reach zero.
  if (acceptor_.joinable()) acceptor_.join();
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return carrying_ == 0; });
  for (const Listener& listener : listeners_)
    ::close(listener.fd);
}

void DelayProxy::accept() {
  std::vector<pollfd> entries;
  for (const Listener& listener : listeners_)
    entries.push_back({listener.fd, POLLIN, 0});
  while (!stop_) {
    // The 20 ms timeout bounds how long a stop goes unnoticed. entries follow the order of
    // listeners_, so index i names the same listener in both.
    if (::poll(entries.data(), entries.size(), kPollSlice) <= 0) continue;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if ((entries[i].revents & POLLIN) == 0) continue;
      const int client = ::accept4(listeners_[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const bool dead = listeners_[i].dead;
      {
        const std::lock_guard lock(mutex_);
        // The count rises before the thread exists, so the destructor cannot see zero while a
        // connection is being handed over. If the thread cannot be created, the count is taken
        // back.
        ++carrying_;
      }
      try {
        // Each connection's thread ends by itself; the destructor waits for the last one.
        std::thread([this, client, dead] {
          dead ? hold(client) : carry(client);
          const std::lock_guard lock(mutex_);
          --carrying_;
          idle_.notify_all();
        }).detach();
      } catch (const std::system_error&) {
        ::close(client);
        const std::lock_guard lock(mutex_);
        --carrying_;
      }
    }
  }
}

void DelayProxy::carry(int client) {
  const auto opened = Clock::now();
  const int server = connectUpstream(upstream_);
  if (server < 0) {
    ::close(client);
    return;
  }
  const Clock::duration half = roundTrip_ / 2;
  Line up, down;  // client to server, server to client
  while (!stop_ && !up.failed && !down.failed && !(up.shut && down.shut)) {
    // A direction that has ended is no longer polled for input, so its closed socket does not wake
    // the loop again and again.
    pollfd entries[2] = {{client, static_cast<short>(up.ended ? 0 : POLLIN), 0},
                         {server, static_cast<short>(down.ended ? 0 : POLLIN), 0}};
    auto wake = Clock::now() + std::chrono::milliseconds(kPollSlice);
    for (const auto due : {up.next(), down.next()})
      if (due) wake = std::min(wake, *due);
    // The wait runs to the earliest due piece or one slice, whichever comes first. It is rounded
    // up to whole milliseconds so that poll does not return just before a piece is due and spin.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
    ::poll(entries, 2, static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
    // The client can send only once its connection is made, a round trip after it asked.
    if (entries[0].revents & (POLLIN | POLLHUP | POLLERR))
      up.take(client, half, opened + roundTrip_);
    // Server bytes are held back only by half a round trip from when they arrive, since the
    // connection already exists on that side.
    if (entries[1].revents & (POLLIN | POLLHUP | POLLERR)) down.take(server, half, opened);
    // The loop also ends once both directions have ended and passed on their close, or when either
    // side fails.
    if (!up.pass(server) || !down.pass(client)) break;
  }
  ::close(server);
  ::close(client);
}

// Dead port: bytes are read and discarded, and nothing is connected upstream or sent back. This
// lasts until the client closes, an error occurs, or stop_ is set.
void DelayProxy::hold(int client) {
  char buffer[4096];
  while (!stop_) {
    pollfd entry{client, POLLIN, 0};
    if (::poll(&entry, 1, kPollSlice) > 0 && ::recv(client, buffer, sizeof buffer, 0) <= 0) break;
  }
  ::close(client);
}

}  // namespace repository::bench
