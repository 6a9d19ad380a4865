#include "repository/platform/download_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

namespace repository {
namespace {

using namespace std::chrono_literals;

// Jobs that hold their connection until they are let go, and say which have started.
class Gate {
 public:
  std::function<void()> job(std::string name) {
    return [this, name] {
      std::unique_lock lock(mutex_);
      started_.insert(name);
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
    };
  }
  std::set<std::string> startedOnce(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return started_.size() >= count; });
    // Long enough for a job that should not start to have started.
    changed_.wait_for(lock, 100ms, [] { return false; });
    return started_;
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> started_;
  bool open_ = false;
};

TEST(DownloadSession, StartsJobsInTheirOrderWithinTheLimitsOfAHostAndOfAll) {
  constexpr int kPerHost = DownloadSession::kConnectionsPerHost;
  constexpr int kInAll = DownloadSession::kConnections;
  Gate gate;
  std::set<std::string> all, first;
  {
    DownloadSession session;
    const auto give = [&](const std::string& url, const std::string& name, bool starts) {
      all.insert(name);
      if (starts) first.insert(name);
      session.run(fromLatin1(url), gate.job(name));
    };
    // One host more than it may take; then hosts of one job each, more than there is room for.
    for (int i = 0; i <= kPerHost; ++i)
      give("http://a.example/", "a" + std::to_string(i), i < kPerHost);
    give("http://a.example:81/", "a:81", true);  // another port is another host
    for (int i = 0; i < kInAll; ++i)
      give("https://h" + std::to_string(i) + ".example/", "h" + std::to_string(i),
           i < kInAll - kPerHost - 1);
    give("not a URL", "never fetched", false);
    EXPECT_EQ(gate.startedOnce(kInAll), first);
    gate.open();
  }
  // Every job has run once the session is gone.
  EXPECT_EQ(gate.startedOnce(all.size()), all);
}

}  // namespace
}  // namespace repository
