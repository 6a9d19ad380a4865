#include "repository/platform/arena.h"

#include "repository/platform/mapped_memory.h"

#include <utility>

namespace repository {

namespace {

constexpr std::size_t kLargestBlock = MappedMemory::kLargestPresentBlock;

}  // namespace

std::byte* ArenaBlocks::take(std::size_t size) {
  for (std::size_t i = kept_.size(); i-- > 0;) {
    if (kept_[i].size != size) continue;
    std::byte* block = kept_[i].block;
    kept_[i] = kept_.back();
    kept_.pop_back();
    retained_ -= size;
    return block;
  }
  return nullptr;
}

bool ArenaBlocks::keep(std::byte* block, std::size_t size) {
  if (size > retainLimit_ - retained_) return false;
  try {
    kept_.push_back({block, size});
  } catch (const std::bad_alloc&) {
    return false;
  }
  retained_ += size;
  return true;
}

void ArenaBlocks::release() {
  for (const Kept& k : kept_)
    mappedMemory().unmap(k.block, k.size);
  kept_.clear();
  retained_ = 0;
}

Arena::Arena(Arena&& other) noexcept
    : budget_(other.budget_),
      store_(std::move(other.store_)),
      blocks_(std::move(other.blocks_)),
      next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      nextBlockSize_(std::exchange(other.nextBlockSize_, 4096)),
      reserved_(std::exchange(other.reserved_, 0)) {
  other.blocks_.clear();
}

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this == &other) return *this;
  clear();
  budget_ = other.budget_;
  store_ = std::move(other.store_);
  blocks_ = std::move(other.blocks_);
  other.blocks_.clear();
  next_ = std::exchange(other.next_, nullptr);
  end_ = std::exchange(other.end_, nullptr);
  nextBlockSize_ = std::exchange(other.nextBlockSize_, 4096);
  reserved_ = std::exchange(other.reserved_, 0);
  return *this;
}

void Arena::clear() {
  for (const Block& block : blocks_) {
    // Only blocks of the sizes that arenas grow through are worth keeping for another.
    const bool standard = block.size <= kLargestBlock && (block.size & (block.size - 1)) == 0;
    if (!standard || !store_ || !store_->keep(block.start, block.size))
      mappedMemory().unmap(block.start, block.size);
    if (budget_) budget_->giveBack(block.size);
  }
  blocks_.clear();
  next_ = end_ = nullptr;
  nextBlockSize_ = 4096;
  reserved_ = 0;
}

void Arena::adopt(void* region, std::size_t size) {
  try {
    blocks_.reserve(blocks_.size() + 1);
    if (budget_) budget_->take(size);
  } catch (const std::bad_alloc&) {
    mappedMemory().unmap(region, size);
    throw;
  }
  blocks_.push_back({static_cast<std::byte*>(region), size});
  reserved_ += size;
}

std::byte* Arena::newBlock(std::size_t size) {
  blocks_.reserve(blocks_.size() + 1);  // so that recording the block cannot throw
  if (budget_) budget_->take(size);
  std::byte* block = store_ ? store_->take(size) : nullptr;
  if (!block) block = static_cast<std::byte*>(mappedMemory().map(size, MappingUse::ArenaBlock));
  if (!block) {
    if (budget_) budget_->giveBack(size);
    throw std::bad_alloc();
  }
  blocks_.push_back({block, size});
  reserved_ += size;
  return block;
}

void* Arena::allocateInNewBlock(std::size_t bytes, std::size_t alignment) {
  if (bytes == 0) bytes = 1;
  if (bytes > static_cast<std::size_t>(-1) - alignment) throw std::bad_alloc();
  // A request larger than a quarter of the largest block gets a block of its own, so that the
  // current block's free room is not thrown away for it; smaller ones make the blocks grow
  // until they take at least four of them.
  const std::size_t needed = bytes + alignment;
  if (needed > kLargestBlock / 4) return aligned(newBlock(needed), alignment);
  // Sized apart from the arena's state: a block refused (by the budget, say) leaves the next
  // small request to a block of the usual size.
  std::size_t size = nextBlockSize_;
  while (needed > size / 4)
    size *= 2;
  next_ = newBlock(size);
  end_ = next_ + size;
  nextBlockSize_ = size < kLargestBlock ? size * 2 : size;
  std::byte* start = aligned(next_, alignment);
  next_ = start + bytes;
  return start;
}

}  // namespace repository
