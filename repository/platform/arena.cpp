#include "repository/platform/arena.h"

#include <sys/mman.h>

namespace repository {

namespace {
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
}

void Arena::Unmap::operator()(std::byte* block) const {
  ::munmap(block, size);
}

Arena::Block Arena::mapBlock(std::size_t size) {
  void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return Block(static_cast<std::byte*>(block), Unmap{size});
}

void* Arena::allocateInNewBlock(std::size_t bytes, std::size_t alignment) {
  if (bytes == 0) bytes = 1;
  if (bytes > static_cast<std::size_t>(-1) - alignment) throw std::bad_alloc();
  // A request larger than a quarter block gets a block of its own, so that the current block's
  // free room is not thrown away for it.
  const std::size_t needed = bytes + alignment;
  if (needed > nextBlockSize_ / 4) {
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(mapBlock(needed));  // cannot throw after the reserve
    reserved_ += needed;
    return aligned(blocks_.back().get(), alignment);
  }
  blocks_.reserve(blocks_.size() + 1);
  blocks_.push_back(mapBlock(nextBlockSize_));  // cannot throw after the reserve
  reserved_ += nextBlockSize_;
  next_ = blocks_.back().get();
  end_ = next_ + nextBlockSize_;
  if (nextBlockSize_ < kLargestBlock) nextBlockSize_ *= 2;
  std::byte* start = aligned(next_, alignment);
  next_ = start + bytes;
  return start;
}

}  // namespace repository
