#pragma once
// For test programs that replace operator new with watched_allocations.cpp: every allocation
// through operator new is measured, what they hold together is counted, and, while a test asks,
// one larger than a given size is refused as in a process whose memory is exhausted. (The
// sanitizers' own operator new ends the process instead of throwing, so a refusal has to come from
// here.)

#include <cstddef>
#include <limits>

namespace repository::tests {

// The largest allocation since the last reset.
std::size_t largestAllocation();
void resetLargestAllocation();

// The bytes that allocations through operator new hold now, and the most they held at once
// since the last reset (which starts from what they hold then).
std::size_t heldBytes();
std::size_t mostHeldBytes();
void resetMostHeldBytes();

// While it lives, allocations larger than `bytes` fail.
class MemoryShortage {
 public:
  explicit MemoryShortage(std::size_t bytes);
  ~MemoryShortage();
  MemoryShortage(const MemoryShortage&) = delete;
  MemoryShortage& operator=(const MemoryShortage&) = delete;
};

}  // namespace repository::tests
