#include "tools/repository_check/shared_memory_budget.h"

#include <algorithm>
#include <cassert>

namespace repository::check {

void SharedMemoryBudget::grant(std::uint64_t bytes) {
  taken_ += bytes;
  mostTaken_ = std::max(mostTaken_, taken_);
}

std::optional<std::uint64_t> SharedMemoryBudget::take(std::uint64_t bytes,
                                                      Clock::time_point deadline) {
  bytes = std::min(bytes, limit_);
  std::unique_lock lock(mutex_);
  if (waiting_.empty() && fits(bytes)) {
    grant(bytes);
    return bytes;
  }
  const int self = 0;  // stands in the queue for this request
  waiting_.push_back(&self);
  const auto ready = [&] { return waiting_.front() == &self && fits(bytes); };
  const bool granted = changed_.wait_until(lock, deadline, ready);
  if (granted) {
    waiting_.pop_front();
    grant(bytes);
  } else {
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &self));
  }
  // The next in the queue may fit now, or be first now.
  changed_.notify_all();
  if (!granted) return std::nullopt;
  return bytes;
}

std::optional<std::uint64_t> SharedMemoryBudget::tryTake(std::uint64_t bytes) {
  const std::lock_guard lock(mutex_);
  if (!waiting_.empty() || !fits(bytes)) return std::nullopt;
  grant(bytes);
  return bytes;
}

void SharedMemoryBudget::giveBack(std::uint64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    // A holder gives back what it took, never more: more is a fault of the caller's, caught in
    // the sanitizer build, as the module's own budget does.
    assert(bytes <= taken_);
    taken_ -= std::min(bytes, taken_);
  }
  changed_.notify_all();
}

std::uint64_t SharedMemoryBudget::mostTaken() const {
  const std::lock_guard lock(mutex_);
  return mostTaken_;
}

bool HeldMemory::hold(std::uint64_t bytes, SharedMemoryBudget::Clock::time_point deadline) {
  release();
  const auto taken = budget_.take(bytes, deadline);
  if (!taken) return false;
  held_ = *taken;
  return true;
}

bool HeldMemory::tryHoldMore(std::uint64_t more) {
  const auto taken = budget_.tryTake(more);
  if (!taken) return false;
  held_ += *taken;
  return true;
}

void HeldMemory::release() {
  if (held_ == 0) return;
  budget_.giveBack(held_);
  held_ = 0;
}

}  // namespace repository::check
