// The replaced operator new and delete of the test programs that watch their allocations (see
// watched_allocations.h). They pair malloc with free throughout (through release), which GCC
// cannot see across them.

#include "tests/support/watched_allocations.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<std::size_t> largest{0};
std::atomic<std::size_t> refuseAbove{std::numeric_limits<std::size_t>::max()};
std::atomic<std::size_t> held{0};
std::atomic<std::size_t> mostHeld{0};

void raise(std::atomic<std::size_t>& most, std::size_t value) {
  std::size_t seen = most.load();
  while (value > seen && !most.compare_exchange_weak(seen, value)) {
  }
}

void* allocate(std::size_t size) noexcept {
  if (size > refuseAbove.load()) return nullptr;
  raise(largest, size);
  void* p = std::malloc(size ? size : 1);
  // Counted as the allocator sizes the block, so that the release takes back the same.
  if (p) raise(mostHeld, held += ::malloc_usable_size(p));
  return p;
}

void release(void* p) noexcept {
  if (p) held -= ::malloc_usable_size(p);
  std::free(p);
}

}  // namespace

namespace repository::tests {

std::size_t largestAllocation() {
  return largest.load();
}
void resetLargestAllocation() {
  largest = 0;
}
std::size_t heldBytes() {
  return held.load();
}
std::size_t mostHeldBytes() {
  return mostHeld.load();
}
void resetMostHeldBytes() {
  mostHeld = held.load();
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
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  release(p);
}
