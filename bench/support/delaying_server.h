#pragma once
// A loopback HTTP server for benchmarks of concurrent downloads: every connection is served on a
// thread of its own, and every response is held back by a fixed delay, as a distant server
// would. Answers each request target with its body from memory, and any other target with the
// default body (404 without one); stops, waiting for the connections in progress, when it is
// destroyed.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace repository::bench {

class DelayingServer {
 public:
  DelayingServer(std::map<std::string, std::string> bodies, std::optional<std::string> otherwise,
                 std::chrono::milliseconds delay);
  ~DelayingServer();
  DelayingServer(const DelayingServer&) = delete;
  DelayingServer& operator=(const DelayingServer&) = delete;

  bool ready() const { return port_ != 0; }
  // "http://127.0.0.1:<port>" followed by `target`.
  std::string url(const std::string& target) const;

 private:
  void serve();
  void answer(int connection);

  std::map<std::string, std::string> bodies_;
  std::optional<std::string> otherwise_;
  std::chrono::milliseconds delay_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  int answering_ = 0;
  std::thread thread_;
};

}  // namespace repository::bench
