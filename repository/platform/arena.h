#pragma once
// A bump allocator for objects that live and die together: the values of one JSON document, or
// the texts and lists of the records read from one. Memory comes in blocks that are freed all at
// once when the arena goes, so releasing a document of any depth is a loop over blocks, never a
// recursion. Blocks are mapped from the system directly rather than taken from the heap (freeing
// megabyte blocks on the heap makes the allocator sweep its free lists), and an arena may hand
// its blocks to a store on the way out, from which the next arena takes them again without the
// kernel clearing fresh pages for it. Allocation failure, and passing the arena's memory budget,
// throw std::bad_alloc; nothing allocated here has a destructor that runs.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "repository/platform/memory_budget.h"

namespace repository {

// Blocks that arenas have given back, kept for the next arenas up to a number of bytes.
class ArenaBlocks {
 public:
  explicit ArenaBlocks(std::size_t retainLimit) : retainLimit_(retainLimit) {}
  ~ArenaBlocks() { release(); }
  ArenaBlocks(const ArenaBlocks&) = delete;
  ArenaBlocks& operator=(const ArenaBlocks&) = delete;

  // A kept block of exactly `size` bytes, or nullptr.
  std::byte* take(std::size_t size);
  // Keeps the block for a later take; false (the caller unmaps it) beyond the retain limit.
  bool keep(std::byte* block, std::size_t size);
  // Unmaps every kept block.
  void release();

  std::size_t retained() const { return retained_; }

 private:
  struct Kept {
    std::byte* block;
    std::size_t size;
  };
  std::size_t retainLimit_;
  std::size_t retained_ = 0;
  std::vector<Kept> kept_;
};

class Arena {
 public:
  // `budget`, when given, counts every block and must outlive the arena; `blocks`, when given,
  // is where the arena takes and leaves its blocks.
  Arena() = default;
  explicit Arena(MemoryBudget* budget, std::shared_ptr<ArenaBlocks> blocks = nullptr)
      : budget_(budget), store_(std::move(blocks)) {}
  ~Arena() { clear(); }
  Arena(Arena&& other) noexcept;
  Arena& operator=(Arena&& other) noexcept;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Room for `count` objects of a trivially destructible type, uninitialised.
  template <class T>
  T* allocateArray(std::size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate(count * sizeof(T), alignof(T)));
  }

  // Room for `bytes` (at least one) at `alignment` (a power of two).
  void* allocate(std::size_t bytes, std::size_t alignment) {
    assert(bytes > 0 && alignment > 0 && (alignment & (alignment - 1)) == 0);
    if (next_ != nullptr) {
      std::byte* start = aligned(next_, alignment);
      if (start <= end_ && static_cast<std::size_t>(end_ - start) >= bytes && bytes != 0) {
        next_ = start + bytes;
        return start;
      }
    }
    return allocateInNewBlock(bytes, alignment);
  }

  // Takes over a region mapped from the system (by detaching a GrowingArray, say) as a block of
  // its own, which goes when the arena's blocks go. The region is the arena's even when this
  // throws, for the budget or for memory.
  void adopt(void* region, std::size_t size);

  // Bytes held in blocks, used or not.
  std::size_t bytesReserved() const { return reserved_; }
  // The budget the arena counts its blocks in; null for none. Stays with the arena when moved.
  MemoryBudget* budget() const { return budget_; }

  // Stops counting in the budget: what the arena holds from here on is no longer the budget's
  // concern, and the budget may go.
  void forgetBudget() { budget_ = nullptr; }

  // Gives every block back; the arena is empty and can be used again.
  void clear();

 private:
  static std::byte* aligned(std::byte* p, std::size_t alignment) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<std::byte*>((address + alignment - 1) & ~(alignment - 1));
  }
  void* allocateInNewBlock(std::size_t bytes, std::size_t alignment);
  std::byte* newBlock(std::size_t size);

  struct Block {
    std::byte* start;
    std::size_t size;
  };

  MemoryBudget* budget_ = nullptr;
  std::shared_ptr<ArenaBlocks> store_;
  std::vector<Block> blocks_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::size_t nextBlockSize_ = 4096;
  std::size_t reserved_ = 0;
};

}  // namespace repository
