#pragma once
// Texts drawn from one pool instead of one heap string each. A TextRef is a view of code units
// that live elsewhere (a TextPool, or static storage such as a string literal): it copies as two
// words and owns nothing, so records made of them copy and move as plain bytes. A text whose units
// all lie below 0x100 (ASCII and the rest of Latin-1, which is nearly every text of a catalogue)
// is held one byte a unit, any other in UTF-16; the two forms of the same units are the same
// text, and readers visit whichever form a text has. A TextPool owns the code units of many texts
// and the arrays of lists, and frees them all at once; everything drawn from a pool stays valid
// until the pool is destroyed or cleared, also when the pool is moved.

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

// Units of one byte each: a text in its Latin-1 form.
using Latin1View = std::span<const unsigned char>;

// Whether every unit of `text` lies below 0x100, so that it has a Latin-1 form.
inline bool fitsLatin1(TextView text) {
  char16_t all = 0;
  for (const char16_t c : text)
    all |= c;
  return all < 0x100;
}

class TextRef {
 public:
  constexpr TextRef() = default;
  // A string literal, which lives as long as the program. consteval: an array that is no
  // constant (a local buffer, say) cannot become a text that outlives it.
  template <std::size_t N>
  consteval TextRef(const char16_t (&literal)[N]) : data_(literal), size_(N - 1) {}
  // Code units that the caller knows outlive the reference: a pool's, or static ones.
  static TextRef pointingAt(TextView stored) { return made(stored.data(), stored.size(), false); }
  static TextRef pointingAt(Latin1View stored) { return made(stored.data(), stored.size(), true); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool isLatin1() const { return latin1_; }
  // Where the units are held: two texts with the same storage, size and form are one text.
  const void* storage() const { return data_; }
  char16_t operator[](std::size_t i) const {
    return latin1_ ? static_cast<const unsigned char*>(data_)[i]
                   : static_cast<const char16_t*>(data_)[i];
  }

  // Calls `f` with the units in the form they are held: a Latin1View or a TextView.
  template <class F>
  decltype(auto) visit(F&& f) const {
    if (latin1_) return f(Latin1View(static_cast<const unsigned char*>(data_), size_));
    return f(TextView(static_cast<const char16_t*>(data_), size_));
  }
  // Writes the units at `out`, which has room for size() of them; returns their end.
  char16_t* write(char16_t* out) const {
    return visit([&](auto units) { return std::copy(units.begin(), units.end(), out); });
  }
  // The units from `start`, at most `count` of them (start <= size()).
  TextRef part(std::size_t start, std::size_t count) const {
    TextRef piece = *this;
    piece.data_ = static_cast<const unsigned char*>(data_) + (latin1_ ? start : 2 * start);
    piece.size_ = static_cast<std::uint32_t>(std::min<std::size_t>(count, size_ - start));
    return piece;
  }
  // A copy of the text in UTF-16.
  Text text() const {
    Text copy(size_, u'\0');
    write(copy.data());
    return copy;
  }

  friend bool operator==(TextRef a, TextView b) {
    return a.size() == b.size() &&
           a.visit([&](auto units) { return std::equal(units.begin(), units.end(), b.begin()); });
  }

 private:
  static TextRef made(const void* data, std::size_t size, bool latin1) {
    if (size > UINT32_MAX) throw std::bad_alloc();
    TextRef text;
    text.data_ = data;
    text.size_ = static_cast<std::uint32_t>(size);
    text.latin1_ = latin1;
    return text;
  }

  const void* data_ = nullptr;
  std::uint32_t size_ = 0;
  bool latin1_ = false;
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

  // A copy of `text` in the pool, in its Latin-1 form where it has one.
  TextRef keep(TextView text) {
    if (!fitsLatin1(text)) {
      auto [kept, units] = reserveUtf16(text.size());
      std::copy(text.begin(), text.end(), units);
      return kept;
    }
    auto [kept, bytes] = reserveLatin1(text.size());
    std::copy(text.begin(), text.end(), bytes);
    return kept;
  }
  // A copy of Latin-1 bytes, one code unit per byte.
  TextRef keepLatin1(const unsigned char* bytes, std::size_t size) {
    auto [kept, out] = reserveLatin1(size);
    std::copy(bytes, bytes + size, out);
    return kept;
  }
  // Room for a text of `size` units, to be filled by the caller before it is read: in the
  // Latin-1 form, or in UTF-16.
  std::pair<TextRef, unsigned char*> reserveLatin1(std::size_t size) {
    unsigned char* bytes = room<unsigned char>(size);
    return {TextRef::pointingAt(Latin1View(bytes, size)), bytes};
  }
  std::pair<TextRef, char16_t*> reserveUtf16(std::size_t size) {
    char16_t* units = room<char16_t>(size);
    return {TextRef::pointingAt(TextView(units, size)), units};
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

  // Room for `size` bytes aligned for `alignment`, uninitialised.
  void* allocate(std::size_t size, std::size_t alignment) {
    return arena_.allocate(size, alignment);
  }
  // Takes over a mapped region, which then lives as long as the pool's texts (see Arena::adopt).
  void adopt(void* region, std::size_t size) { arena_.adopt(region, size); }

  // Bytes held, used or not.
  std::size_t bytesReserved() const { return arena_.bytesReserved(); }
  // The budget that counts the pool's memory; null for none.
  MemoryBudget* budget() const { return arena_.budget(); }
  // Stops counting in the budget, which may go from here on.
  void forgetBudget() { arena_.forgetBudget(); }

 private:
  template <class Unit>
  Unit* room(std::size_t size) {
    if (size > UINT32_MAX) throw std::bad_alloc();
    return size == 0 ? nullptr : arena_.allocateArray<Unit>(size);
  }

  Arena arena_;
};

}  // namespace repository
