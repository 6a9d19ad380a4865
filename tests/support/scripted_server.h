#pragma once
// A raw-socket HTTP server for tests: listens on 127.0.0.1 on an ephemeral port, records the bytes
// of every request, and answers each request target with a scripted reply (bytes in pieces,
// pauses, an early close or a reset), one connection after the other, in plain HTTP or over TLS.
// It always stops by itself: at destruction, and at the latest when its time limit runs out.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "repository/platform/text.h"
#include "tools/tls_fixtures/tls_server.h"

namespace repository::tests {

// What the server does on one connection once it has read the request. The steps run in order;
// after the last one the server closes the connection normally unless a step said otherwise.
class Reply {
 public:
  // A complete response: the status line, a Content-Length header and the body.
  static Reply ok(std::string body);
  static Reply withStatus(std::string_view statusLine, std::string body);

  // Sends the bytes in one write.
  Reply& send(std::string bytes);
  // Sends the bytes in pieces of `pieceSize`, pausing between the pieces.
  Reply& sendInPieces(std::string_view bytes, std::size_t pieceSize,
                      std::chrono::milliseconds pause);
  Reply& pause(std::chrono::milliseconds duration);
  // Ends the connection with a reset (RST through SO_LINGER 0) instead of a close.
  Reply& reset();
  // Keeps the connection open until the client closes it or the server stops.
  Reply& holdOpen();
  // Over TLS, ends the connection without close_notify, as an attacker on the way can; in plain
  // HTTP, the same as the normal end.
  Reply& closeWithoutNotify();

 private:
  friend class ScriptedServer;
  struct Step {
    enum class Kind { Send, Pause, Reset, HoldOpen, CloseWithoutNotify } kind;
    std::string bytes;
    std::chrono::milliseconds duration{0};
  };
  std::vector<Step> steps_;
};

struct ReceivedRequest {
  std::string bytes;       // as received, up to and including the empty line
  std::string target;      // the request line's second word, e.g. "/a?b=1"
  std::string serverName;  // over TLS, the SNI name the client sent
};

// How a server that speaks TLS behaves, beyond presenting its certificates.
struct TlsServing {
  fixtures::TlsServerOptions options;
  // Takes the connection and never answers the handshake.
  bool stallHandshake = false;
  // Sends the handshake a byte at a time with this pause between (zero: as fast as it can).
  std::chrono::milliseconds handshakeBytePause{0};
  // Asks the client to renegotiate once the request has arrived; a client that refuses gets no
  // reply.
  bool renegotiate = false;
};

// How many connections were open at once, over one or several servers.
class ConnectionCount {
 public:
  void opened();
  void closed();
  int mostAtOnce() const;

 private:
  mutable std::mutex mutex_;
  int open_ = 0;
  int most_ = 0;
};

class ScriptedServer {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeLimit{10'000};

  // Replies by request target; the target "*" answers every other one. A target without a
  // reply gets a 404 response.
  explicit ScriptedServer(std::map<std::string, Reply> replies,
                          std::chrono::milliseconds timeLimit = kDefaultTimeLimit);
  // One reply for every target.
  explicit ScriptedServer(Reply reply, std::chrono::milliseconds timeLimit = kDefaultTimeLimit);
  // The same over TLS.
  ScriptedServer(std::map<std::string, Reply> replies, TlsServing tls,
                 std::chrono::milliseconds timeLimit = kDefaultTimeLimit);
  ScriptedServer(Reply reply, TlsServing tls,
                 std::chrono::milliseconds timeLimit = kDefaultTimeLimit);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" (https:// over TLS) followed by `target`; `host` may name the
  // loopback address otherwise, as "localhost".
  Text url(std::string_view target = "/", std::string_view host = "127.0.0.1") const;

  // Replaces the reply of a target for the connections that follow.
  void setReply(const std::string& target, Reply reply);
  // From now on the server takes every connection that arrives and its request, until none has
  // arrived for `quiet`, and then answers them the last first; `count`, when given, counts the
  // connections open at once.
  void answerInReverse(std::chrono::milliseconds quiet,
                       std::shared_ptr<ConnectionCount> count = nullptr);
  // The requests received so far, in order.
  std::vector<ReceivedRequest> requests() const;
  // Ends the serving (a connection in progress is cut), waits for the thread and closes the
  // port, so that later connections are refused. Idempotent.
  void stop();

 private:
  class Connection;
  // A connection whose request has been read.
  struct Taken {
    std::unique_ptr<Connection> connection;
    ReceivedRequest request;
    bool complete;
  };

  void start();
  void serve();
  std::optional<Taken> take();
  void answer(Taken& taken);
  void answerBatchInReverse(std::chrono::milliseconds quiet);
  std::shared_ptr<ConnectionCount> count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  bool readRequest(Connection& connection, ReceivedRequest& request);
  bool holdOpen(Connection& connection);
  // Waits up to `duration`; false when the server is stopping meanwhile.
  bool sleep(std::chrono::milliseconds duration);
  bool stopping() const;

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::map<std::string, Reply> replies_;
  std::vector<ReceivedRequest> requests_;
  std::optional<TlsServing> tls_;
  std::chrono::milliseconds reverseQuiet_{0};
  std::shared_ptr<ConnectionCount> count_;
  std::unique_ptr<fixtures::TlsServerContext> tlsContext_;
  std::thread thread_;
};

// A loopback port on which nothing listens, so connections to it are refused. The port stays
// bound (without listening) while the object lives, so no other program can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  int socket_ = -1;
  std::uint16_t port_ = 0;
};

// A loopback port that answers no connection attempt, as a host that drops them: a listener that
// never accepts and whose accept queue is full, so the kernel ignores every further attempt. It
// needs no thread, sends nothing, and is gone with the object.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::vector<int> queued_;
  std::uint16_t port_ = 0;
};

}  // namespace repository::tests
