// The replaced operator new and delete of the test programs that watch their allocations (see
// watched_allocations.h). They pair malloc with free throughout, which GCC cannot see across
// them.

#include "tests/support/watched_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<std::size_t> largest{0};
std::atomic<std::size_t> refuseAbove{std::numeric_limits<std::size_t>::max()};

void* allocate(std::size_t size) noexcept {
  if (size > refuseAbove.load()) return nullptr;
  std::size_t seen = largest.load();
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {
  }
  return std::malloc(size ? size : 1);
}

}  // namespace

namespace repository::tests {

std::size_t largestAllocation() {
  return largest.load();
}
void resetLargestAllocation() {
  largest = 0;
}
MemoryShortage::MemoryShortage(std::size_t bytes) {
  refuseAbove = bytes;
}
MemoryShortage::~MemoryShortage() {
  refuseAbove = std::numeric_limits<std::size_t>::max();
}

}  // namespace repository::tests

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
