#pragma once
// Texts drawn from one pool instead of one heap string each. A TextRef is a view of code units
// that live elsewhere (a TextPool, or static storage such as a string literal): it copies as two
// words and owns nothing, so records made of them copy and move as plain bytes. A TextPool owns
// the code units of many texts and the arrays of lists, and frees them all at once; everything
// drawn from a pool stays valid until the pool is destroyed or cleared, also when the pool is
// moved.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "repository/platform/arena.h"
#include "repository/platform/text.h"

namespace repository {

class TextRef {
 public:
  constexpr TextRef() = default;
  // A string literal, which lives as long as the program.
  template <std::size_t N>
  constexpr TextRef(const char16_t (&literal)[N]) : data_(literal), size_(N - 1) {}
  // Code units that the caller knows outlive the reference: a pool's, or static ones.
  static TextRef pointingAt(TextView stored) {
    if (stored.size() > UINT32_MAX) throw std::bad_alloc();
    TextRef text;
    text.data_ = stored.data();
    text.size_ = static_cast<std::uint32_t>(stored.size());
    return text;
  }

  constexpr TextView view() const { return TextView(data_, size_); }
  constexpr operator TextView() const { return view(); }
  constexpr const char16_t* data() const { return data_; }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const char16_t* begin() const { return data_; }
  constexpr const char16_t* end() const { return data_ + size_; }
  constexpr char16_t operator[](std::size_t i) const { return data_[i]; }

  // Also against another TextRef, which converts.
  friend constexpr bool operator==(TextRef a, TextView b) { return a.view() == b; }

 private:
  const char16_t* data_ = nullptr;
  std::uint32_t size_ = 0;
};

// The elements of a list that a pool holds.
template <class T>
using ListRef = std::span<const T>;

class TextPool {
 public:
  TextPool() = default;
  // `budget`, when given, counts the pool's memory and must outlive it or be forgotten first;
  // `blocks`, when given, is where the pool takes its memory from and leaves it.
  explicit TextPool(MemoryBudget* budget, std::shared_ptr<ArenaBlocks> blocks = nullptr)
      : arena_(budget, std::move(blocks)) {}

  // A copy of `text` in the pool.
  TextRef keep(TextView text) {
    char16_t* units = units_(text.size());
    std::copy(text.begin(), text.end(), units);
    return made(units, text.size());
  }
  // A copy of ASCII (or Latin-1) bytes, one code unit per byte.
  TextRef keepLatin1(const unsigned char* bytes, std::size_t size) {
    char16_t* units = units_(size);
    for (std::size_t i = 0; i < size; ++i)
      units[i] = bytes[i];
    return made(units, size);
  }
  // `head` followed by `tail`, in one piece.
  TextRef keepJoined(TextView head, TextView tail) {
    char16_t* units = units_(head.size() + tail.size());
    std::copy(tail.begin(), tail.end(), std::copy(head.begin(), head.end(), units));
    return made(units, head.size() + tail.size());
  }
  // Room for a text of `size` units, to be filled by the caller before it is read.
  std::pair<TextRef, char16_t*> reserveText(std::size_t size) {
    char16_t* units = units_(size);
    return {made(units, size), units};
  }

  // A copy of one object, which must be trivially copyable, held where it does not move.
  template <class T>
  T* make(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return new (arena_.allocateArray<T>(1)) T(value);
  }

  // A copy of the elements, which must be trivially copyable.
  template <class T>
  ListRef<T> keepList(std::span<const T> elements) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (elements.empty()) return {};
    T* copy = arena_.allocateArray<T>(elements.size());
    std::copy(elements.begin(), elements.end(), copy);
    return ListRef<T>(copy, elements.size());
  }
  template <class T>
  ListRef<T> keepList(std::initializer_list<T> elements) {
    return keepList(std::span<const T>(elements.begin(), elements.size()));
  }

  // Bytes held, used or not.
  std::size_t bytesReserved() const { return arena_.bytesReserved(); }
  // Stops counting in the budget, which may go from here on.
  void forgetBudget() { arena_.forgetBudget(); }

 private:
  char16_t* units_(std::size_t size) {
    if (size > UINT32_MAX) throw std::bad_alloc();
    return size == 0 ? nullptr : arena_.allocateArray<char16_t>(size);
  }
  static TextRef made(const char16_t* units, std::size_t size) {
    return TextRef::pointingAt(TextView(units, size));
  }

  Arena arena_;
};

}  // namespace repository
