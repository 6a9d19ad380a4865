#pragma once
// Memory mapped from the system, in one place: every mmap, mremap, madvise and page-size query of
// the module goes through here, with the policy of each use. Blocks of JSON values and records
// (arenas) and the input of a file are made present at once, since one pass of the kernel over
// the pages is much cheaper than a fault for each; an array that grows does so by remapping, which
// moves pages without copying them, and makes present only what it is about to fill. Tests put a
// MappedMemory of their own in place to make any mapping fail.

#include <cstddef>

namespace repository {

// What a mapping is for; each use has its own policy.
enum class MappingUse {
  FileInput,     // the bytes of a file: present at once
  ArenaBlock,    // a block of an arena: present at once up to kLargestPresentBlock
  GrowingArray,  // an array that grows by remapping: present only as it is filled
};

class MappedMemory {
 public:
  // An arena block larger than this holds one large piece that its owner fills bit by bit while
  // giving back what the piece is made from: present at once, it would take all its memory
  // before the first byte is written.
  static constexpr std::size_t kLargestPresentBlock = std::size_t{1} << 20;

  virtual ~MappedMemory() = default;
  // `size` bytes of zeroed memory, readable and writable; nullptr when refused.
  virtual void* map(std::size_t size, MappingUse use) = 0;
  // The mapping of `region` made `newSize` bytes, its content kept, perhaps somewhere else;
  // nullptr (the region unchanged) when refused.
  virtual void* grow(void* region, std::size_t oldSize, std::size_t newSize) = 0;
  virtual void unmap(void* region, std::size_t size) = 0;
  // Makes the pages of `part` present at once, as far as the system can; a failure only leaves
  // them to the faults.
  virtual void populate(void* part, std::size_t size) = 0;
  // Gives the pages of `part` back to the system; they read as zeros afterwards.
  virtual void discard(void* part, std::size_t size) = 0;
  virtual std::size_t pageSize() const = 0;
};

// The mappings of the module: the system's, unless a test has put others in place.
MappedMemory& mappedMemory();

// For tests: `memory` stands for the system's while the object lives. Not for several threads.
class ScopedMappedMemory {
 public:
  explicit ScopedMappedMemory(MappedMemory& memory);
  ~ScopedMappedMemory();
  ScopedMappedMemory(const ScopedMappedMemory&) = delete;
  ScopedMappedMemory& operator=(const ScopedMappedMemory&) = delete;

 private:
  MappedMemory* previous_;
};

}  // namespace repository
