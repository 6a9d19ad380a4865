#include "repository/platform/growing_array.h"

#include <sys/mman.h>

namespace repository::detail {

void* mapRegion(std::size_t bytes) {
  void* region = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return region == MAP_FAILED ? nullptr : region;
}

void* growRegion(void* region, std::size_t oldBytes, std::size_t newBytes) {
  void* grown = ::mremap(region, oldBytes, newBytes, MREMAP_MAYMOVE);
  return grown == MAP_FAILED ? nullptr : grown;
}

void unmapRegion(void* region, std::size_t bytes) {
  ::munmap(region, bytes);
}

void populateRegion(void* part, std::size_t bytes) {
  if (bytes > 0) ::madvise(part, bytes, MADV_POPULATE_WRITE);
}

}  // namespace repository::detail
