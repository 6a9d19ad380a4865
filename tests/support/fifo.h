#pragma once
// A FIFO where a file belongs, for tests that show the program does not wait on one. Should the
// program wait all the same, the FIFO is opened from the other end after a while, so that the
// test ends (and fails on the time it took) instead of hanging.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace repository::tests {

class Fifo {
 public:
  explicit Fifo(std::string path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0666) == 0;
    watchdog_ = std::thread([this] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (!done_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (done_) return;
      // Both ends, so that a reader that waits for a writer and a writer whose lines fill the
      // FIFO can both go on.
      const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
      const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      char drain[65536];
      for (int i = 0; i < 100 && reader >= 0; ++i) {
        while (::read(reader, drain, sizeof drain) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (writer >= 0) ::close(writer);
      if (reader >= 0) ::close(reader);
    });
  }
  ~Fifo() {
    done_ = true;
    watchdog_.join();
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  bool made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
  std::atomic<bool> done_{false};
  std::thread watchdog_;
};

}  // namespace repository::tests
