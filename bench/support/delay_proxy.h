#pragma once
// A loopback proxy that puts hosts at a distance, for benchmarks: each of its ports stands for a
// host of its own and forwards every connection to one upstream server on 127.0.0.1, holding
// each byte back by half a round trip in each direction, and the client's first bytes by a whole
// round trip more (the TCP handshake the loopback makes at once). A port may instead play a dead
// host: it takes connections and never answers. TLS passes through it untouched, end to end.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace repository::bench {

class DelayProxy {
 public:
  // `ports` ports, the last `deadPorts` of them dead; connections go on to the port that
  // forwardTo names, which must be named before the first one comes.
  DelayProxy(int ports, std::chrono::milliseconds roundTrip, int deadPorts = 0);
  // Ends every connection and waits for the threads that carried them.
  ~DelayProxy();
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  void forwardTo(std::uint16_t upstream) { upstream_ = upstream; }
  bool ready() const { return ready_; }
  std::uint16_t port(int i) const { return listeners_[static_cast<std::size_t>(i)].port; }

 private:
  struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    bool dead = false;
  };

  void accept();
  void carry(int client);
  void hold(int client);

  std::atomic<std::uint16_t> upstream_{0};
  std::chrono::milliseconds roundTrip_;
  std::vector<Listener> listeners_;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  int carrying_ = 0;  // connections whose thread has not ended
  std::thread acceptor_;
};

}  // namespace repository::bench
