#pragma once
// A loopback HTTP server for benchmarks: answers each request target with a fixed body from
// memory (Content-Length, then close), any other target with the default body (404 without one),
// until it is destroyed, in plain HTTP or over TLS. By default it answers one connection after the
// other at once; a server that stands for distant ones holds every response back by a delay and
// answers each connection on a thread of its own, and when destroyed waits for those in progress.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tools/tls_fixtures/tls_server.h"

namespace repository::bench {

class MemoryServer {
 public:
  struct Options {
    std::optional<std::string> otherwise;
    std::chrono::milliseconds delay{0};
    bool concurrent = false;
    // Serves over TLS with these certificates.
    std::optional<fixtures::TlsServerOptions> tls;
  };

  explicit MemoryServer(std::map<std::string, std::string> bodies) : MemoryServer(bodies, {}) {}
  MemoryServer(std::map<std::string, std::string> bodies, Options options);
  ~MemoryServer();
  MemoryServer(const MemoryServer&) = delete;
  MemoryServer& operator=(const MemoryServer&) = delete;

  bool ready() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" (https:// over TLS) followed by `target`.
  std::string url(const std::string& target) const;

 private:
  void serve();
  void answer(int connection);
  void answerOverTls(int connection);
  // The response to the request `request`, head and body.
  std::pair<std::string, const std::string*> responseTo(const std::string& request) const;

  std::map<std::string, std::string> bodies_;
  Options options_;
  std::unique_ptr<fixtures::TlsServerContext> tls_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  int answering_ = 0;
  std::thread thread_;
};

}  // namespace repository::bench
