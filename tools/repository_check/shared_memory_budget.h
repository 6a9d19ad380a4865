#pragma once
// Memory that the checker's jobs share: a job takes room in the budget before it holds memory,
// and waits for room rather than going past the limit. Requests are granted in the order they
// came, so a large one is not passed over by small ones forever. A request for more than the
// whole limit waits until the budget is empty and then takes all of it: such a job runs alone.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace repository::check {

class SharedMemoryBudget {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SharedMemoryBudget(std::uint64_t limit) : limit_(limit) {}
  SharedMemoryBudget(const SharedMemoryBudget&) = delete;
  SharedMemoryBudget& operator=(const SharedMemoryBudget&) = delete;

  // Takes `bytes` (the whole limit at most), waiting for room until `deadline`. The bytes taken,
  // or nothing when the deadline came first.
  std::optional<std::uint64_t> take(std::uint64_t bytes, Clock::time_point deadline);
  // Takes `bytes` only if there is room at once and no one waits; the bytes taken, or nothing.
  std::optional<std::uint64_t> tryTake(std::uint64_t bytes);
  void giveBack(std::uint64_t bytes);

  std::uint64_t limit() const { return limit_; }
  // The most taken at once so far.
  std::uint64_t mostTaken() const;

 private:
  bool fits(std::uint64_t bytes) const { return bytes <= limit_ - taken_; }
  void grant(std::uint64_t bytes);

  const std::uint64_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<const void*> waiting_;  // in the order they came
  std::uint64_t taken_ = 0;
  std::uint64_t mostTaken_ = 0;
};

// Room held in a budget, given back when it goes.
class HeldMemory {
 public:
  explicit HeldMemory(SharedMemoryBudget& budget) : budget_(budget) {}
  ~HeldMemory() { release(); }
  HeldMemory(const HeldMemory&) = delete;
  HeldMemory& operator=(const HeldMemory&) = delete;

  // Holds `bytes` (the whole limit at most), waiting for room until `deadline`; false, holding
  // nothing, when the deadline came first. What it held is given back before it waits, so that no
  // two holders can each wait for the other's room.
  bool hold(std::uint64_t bytes, SharedMemoryBudget::Clock::time_point deadline);
  // Holds `more` bytes besides, if there is room at once.
  bool tryHoldMore(std::uint64_t more);
  void release();

 private:
  SharedMemoryBudget& budget_;
  std::uint64_t held_ = 0;
};

}  // namespace repository::check
