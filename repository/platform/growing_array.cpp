/*
 * Hands GrowingArray's region work to the shared mappedMemory(), and new mappings are tagged as
 * growing-array use; each function is a single forwarding call.
 */
#include "repository/platform/growing_array.h"

#include "repository/platform/mapped_memory.h"

namespace repository::detail {

void* mapRegion(std::size_t bytes) {
  return mappedMemory().map(bytes, MappingUse::GrowingArray);
}

void* growRegion(void* region, std::size_t oldBytes, std::size_t newBytes) {
  return mappedMemory().grow(region, oldBytes, newBytes);
}

void unmapRegion(void* region, std::size_t bytes) {
  mappedMemory().unmap(region, bytes);
}

void populateRegion(void* part, std::size_t bytes) {
  mappedMemory().populate(part, bytes);
}

}  // namespace repository::detail
