/*
 * Implements MappedMemory with POSIX mmap, mremap, madvise and sysconf, and keeps one module-wide
 * pointer that ScopedMappedMemory swaps in and out. mappedMemory() returns the substituted object
 * when one is set, otherwise a function-local system instance. Each scope restores the pointer it
 * found, so nested scopes must end in reverse order.
 */
#include "repository/platform/mapped_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace repository {

namespace {

class SystemMemory final : public MappedMemory {
 public:
  void* map(std::size_t size, MappingUse use) override {
    // Only file input and arena blocks up to 1 MiB get MAP_POPULATE; a 2 MiB block or a growing
    // array starts with no pages present.
    const bool present = use == MappingUse::FileInput ||
                         (use == MappingUse::ArenaBlock && size <= kLargestPresentBlock);
    void* region = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | (present ? MAP_POPULATE : 0), -1, 0);
    return region == MAP_FAILED ? nullptr : region;
  }
  void* grow(void* region, std::size_t oldSize, std::size_t newSize) override {
    void* grown = ::mremap(region, oldSize, newSize, MREMAP_MAYMOVE);
    return grown == MAP_FAILED ? nullptr : grown;
  }
  void unmap(void* region, std::size_t size) override { ::munmap(region, size); }
  void populate(void* part, std::size_t size) override {
    // Zero sizes skip the call, and a failing madvise is ignored.
    if (size > 0) ::madvise(part, size, MADV_POPULATE_WRITE);
  }
  void discard(void* part, std::size_t size) override {
    if (size > 0) ::madvise(part, size, MADV_DONTNEED);
  }
  std::size_t pageSize() const override { return page_; }

 private:
  const std::size_t page_ = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    // Falls back to 4096 when sysconf reports no positive size.
    return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
  }();
};

SystemMemory& systemMemory() {
  static SystemMemory memory;
  return memory;
}

MappedMemory* current = nullptr;

}  // namespace

MappedMemory& mappedMemory() {
  return current ? *current : systemMemory();
}

ScopedMappedMemory::ScopedMappedMemory(MappedMemory& memory) : previous_(current) {
  current = &memory;
}

ScopedMappedMemory::~ScopedMappedMemory() {
  current = previous_;
}

}  // namespace repository
