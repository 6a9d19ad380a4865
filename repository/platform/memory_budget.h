#pragma once
// What one document may take in memory: its input, the values a parse builds and the records
// read from it. Every allocation for the document is counted here before it is made, so that a
// document that would need more fails with "Out of memory" before the memory is taken, rather
// than taking the machine's memory and then the process.

#include <cassert>
#include <cstdint>
#include <limits>
#include <new>

namespace repository {

class MemoryBudget {
 public:
  static constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

  explicit MemoryBudget(std::uint64_t limit = kUnlimited) : limit_(limit) {}

  // Counts `bytes` as taken; throws std::bad_alloc, counting nothing, when that would pass the
  // limit.
  void take(std::uint64_t bytes) {
    if (bytes > limit_ - used_) throw std::bad_alloc();
    used_ += bytes;
  }
  // Counts `bytes` taken earlier as given back: never more than was taken.
  void giveBack(std::uint64_t bytes) {
    assert(bytes <= used_);
    used_ -= bytes < used_ ? bytes : used_;
  }

  std::uint64_t used() const { return used_; }
  std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t limit_;
  std::uint64_t used_ = 0;
};

}  // namespace repository
