#pragma once
// A loopback HTTP server for benchmarks: answers each request target with a fixed body from
// memory (Content-Length, then close), 404 for any other target, one connection after the other,
// until it is destroyed.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

namespace repository::bench {

class MemoryServer {
 public:
  explicit MemoryServer(std::map<std::string, std::string> bodies);
  ~MemoryServer();
  MemoryServer(const MemoryServer&) = delete;
  MemoryServer& operator=(const MemoryServer&) = delete;

  bool ready() const { return port_ != 0; }
  // "http://127.0.0.1:<port>" followed by `target`.
  std::string url(const std::string& target) const;

 private:
  void serve();

  std::map<std::string, std::string> bodies_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace repository::bench
