#pragma once
// A bump allocator for objects that live and die together (the values of one JSON document).
// Memory comes in blocks that are freed all at once when the arena goes, so releasing a
// document of any depth is a loop over blocks, never a recursion. Blocks are mapped from the
// system directly rather than taken from the heap: freeing megabyte blocks on the heap makes the
// allocator sweep its free lists, which costs the many small strings around a document dearly.
// Allocation failure throws std::bad_alloc; nothing allocated here has a destructor that runs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace repository {

class Arena {
 public:
  Arena() = default;
  Arena(Arena&&) noexcept = default;
  Arena& operator=(Arena&&) noexcept = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Room for `count` objects of a trivially destructible type, uninitialised.
  template <class T>
  T* allocateArray(std::size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate(count * sizeof(T), alignof(T)));
  }

  void* allocate(std::size_t bytes, std::size_t alignment) {
    if (next_ != nullptr) {
      std::byte* start = aligned(next_, alignment);
      if (start <= end_ && static_cast<std::size_t>(end_ - start) >= bytes && bytes != 0) {
        next_ = start + bytes;
        return start;
      }
    }
    return allocateInNewBlock(bytes, alignment);
  }

  // Bytes held in blocks, used or not.
  std::size_t bytesReserved() const { return reserved_; }

 private:
  static std::byte* aligned(std::byte* p, std::size_t alignment) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<std::byte*>((address + alignment - 1) & ~(alignment - 1));
  }
  void* allocateInNewBlock(std::size_t bytes, std::size_t alignment);

  struct Unmap {
    std::size_t size;
    void operator()(std::byte* block) const;
  };
  using Block = std::unique_ptr<std::byte, Unmap>;
  static Block mapBlock(std::size_t size);

  std::vector<Block> blocks_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::size_t nextBlockSize_ = 4096;
  std::size_t reserved_ = 0;
};

}  // namespace repository
