#pragma once
// An array of plain records that grows without copying them: its memory is mapped from the
// system (mapped_memory.h) and grows by remapping pages, which the kernel does without copying a
// byte, so a list of a million records filled one by one costs no copies and never holds two
// versions of itself. Remapping may move the pages to another address; the elements must be
// trivially copyable, which is what makes moving them legal. Pointers to elements stay valid until
// the next append, like a vector's.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "repository/platform/memory_budget.h"

namespace repository {

namespace detail {
// Maps, grows or unmaps a region of `bytes` through mappedMemory(); nullptr on failure. Grown
// regions keep their content and may move.
void* mapRegion(std::size_t bytes);
void* growRegion(void* region, std::size_t oldBytes, std::size_t newBytes);
void unmapRegion(void* region, std::size_t bytes);
// Makes the pages of a part of a region present at once, as far as the system can: one call for
// many pages is much cheaper than a fault for each. A failure only leaves them to the faults.
void populateRegion(void* part, std::size_t bytes);
}  // namespace detail

template <class T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  GrowingArray() = default;
  // `budget` counts the array's memory and must outlive it or be forgotten first.
  explicit GrowingArray(MemoryBudget* budget) : budget_(budget) {}
  GrowingArray(std::initializer_list<T> elements) {
    for (const T& element : elements)
      push_back(element);
  }
  ~GrowingArray() { release(); }
  GrowingArray(GrowingArray&& other) noexcept
      : budget_(other.budget_),
        data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacityBytes_(std::exchange(other.capacityBytes_, 0)),
        readyBytes_(std::exchange(other.readyBytes_, 0)) {}
  GrowingArray& operator=(GrowingArray&& other) noexcept {
    if (this != &other) {
      release();
      budget_ = other.budget_;
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacityBytes_ = std::exchange(other.capacityBytes_, 0);
      readyBytes_ = std::exchange(other.readyBytes_, 0);
    }
    return *this;
  }
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  // A new element in its value-initialised state, at the end. Throws std::bad_alloc when the
  // memory, or the budget, runs out; the array is then unchanged.
  T& emplace_back() {
    if ((size_ + 1) * sizeof(T) > readyBytes_) prepare(1);
    return *new (data_ + size_++) T{};
  }
  // Copies `elements` to the end. Throws std::bad_alloc like emplace_back.
  void append(std::span<const T> elements) {
    if (elements.size() > SIZE_MAX / sizeof(T) - size_) throw std::bad_alloc();
    if ((size_ + elements.size()) * sizeof(T) > readyBytes_) prepare(elements.size());
    if (!elements.empty()) std::memcpy(data_ + size_, elements.data(), elements.size_bytes());
    size_ += elements.size();
  }
  void push_back(const T& element) { emplace_back() = element; }
  // Room for `count` more elements at the end, uninitialised, for the caller to fill at once.
  // Throws std::bad_alloc like emplace_back.
  T* appendRoom(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T) - size_) throw std::bad_alloc();
    if ((size_ + count) * sizeof(T) > readyBytes_) prepare(count);
    T* room = data_ + size_;
    size_ += count;
    return room;
  }

  // Forgets the elements; the memory stays for the next ones.
  void clear() { size_ = 0; }

  // Stops counting in the budget, which may go from here on.
  void forgetBudget() { budget_ = nullptr; }

  // Hands the mapped region over to the caller, who is to unmap it: its start and its size in
  // bytes. The array is then empty, and its budget no longer counts the region.
  std::pair<T*, std::size_t> detach() {
    if (budget_) budget_->giveBack(capacityBytes_);
    const std::pair<T*, std::size_t> region{data_, capacityBytes_};
    data_ = nullptr;
    size_ = capacityBytes_ = readyBytes_ = 0;
    return region;
  }

 private:
  // Makes room for `more` elements: grows the region until they fit, and makes the part of it
  // they take present in one go, with some to spare.
  void prepare(std::size_t more) {
    constexpr std::size_t kReadyStep = 256 * 1024;
    const std::size_t needed = (size_ + more) * sizeof(T);
    while (needed > capacityBytes_)
      grow();
    std::size_t ready = readyBytes_;
    while (ready < needed)
      ready = std::min(capacityBytes_, ready + kReadyStep);
    detail::populateRegion(reinterpret_cast<std::byte*>(data_) + readyBytes_, ready - readyBytes_);
    readyBytes_ = ready;
  }
  void grow() {
    constexpr std::size_t kFirstBytes = 64 * 1024;
    const std::size_t wanted = capacityBytes_ == 0 ? kFirstBytes : capacityBytes_ * 2;
    if (wanted < capacityBytes_ || wanted / sizeof(T) <= size_) throw std::bad_alloc();
    if (budget_) budget_->take(wanted - capacityBytes_);
    void* region =
        data_ ? detail::growRegion(data_, capacityBytes_, wanted) : detail::mapRegion(wanted);
    if (!region) {
      if (budget_) budget_->giveBack(wanted - capacityBytes_);
      throw std::bad_alloc();
    }
    data_ = static_cast<T*>(region);
    capacityBytes_ = wanted;
  }
  void release() {
    if (data_) detail::unmapRegion(data_, capacityBytes_);
    if (budget_) budget_->giveBack(capacityBytes_);
    data_ = nullptr;
    size_ = capacityBytes_ = readyBytes_ = 0;
  }

  MemoryBudget* budget_ = nullptr;
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacityBytes_ = 0;
  // The bytes from the start whose pages were made present: a multiple of the page size.
  std::size_t readyBytes_ = 0;
};

}  // namespace repository
