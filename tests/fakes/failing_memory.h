#pragma once
// Mapped memory that refuses one use, for the paths of a mapping that fails: everything else goes
// to the mappings it stands in for. In place while the object lives.

#include <optional>

#include "repository/platform/mapped_memory.h"

namespace repository::tests {

class FailingMemory final : public MappedMemory {
 public:
  // Refuses every mapping for `use`, and every growth of a growing array when that is the use.
  explicit FailingMemory(MappingUse use) : real_(mappedMemory()), use_(use), scope_(*this) {}

  void* map(std::size_t size, MappingUse use) override {
    if (use == use_) {
      ++refused;
      return nullptr;
    }
    return real_.map(size, use);
  }
  void* grow(void* region, std::size_t oldSize, std::size_t newSize) override {
    if (use_ == MappingUse::GrowingArray) {
      ++refused;
      return nullptr;
    }
    return real_.grow(region, oldSize, newSize);
  }
  void unmap(void* region, std::size_t size) override { real_.unmap(region, size); }
  void populate(void* part, std::size_t size) override { real_.populate(part, size); }
  void discard(void* part, std::size_t size) override { real_.discard(part, size); }
  std::size_t pageSize() const override { return real_.pageSize(); }

  int refused = 0;

 private:
  MappedMemory& real_;
  MappingUse use_;
  ScopedMappedMemory scope_;
};

}  // namespace repository::tests
