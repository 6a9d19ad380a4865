#pragma once
// The tags of a mod, held as the one text they make when joined with ", " between them, which is
// also the mod's tags_string. A mod may carry a great many short tags, and a reference for each
// would take more than the tags themselves; so where no tag holds ", " the separators alone tell
// the tags apart, and only where one does, the list keeps where each tag starts, in front of the
// joined text. A list is plain bytes and owns nothing: its text lives in a TextPool.

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "repository/platform/growing_array.h"
#include "repository/platform/text_pool.h"

namespace repository {

class TagList {
 public:
  TagList() = default;

  std::size_t size() const { return count_ & kCountMask; }
  bool empty() const { return size() == 0; }
  // The tags joined with ", " between them.
  TextRef joined() const {
    return isLatin1()
               ? TextRef::pointingAt(
                     Latin1View(static_cast<const unsigned char*>(data_), joinedSize_))
               : TextRef::pointingAt(TextView(static_cast<const char16_t*>(data_), joinedSize_));
  }

  // The tags in order, each as a view of its part of the joined text.
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = TextRef;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TextRef;

    iterator() = default;
    TextRef operator*() const { return list_->joined().part(start_, end_ - start_); }
    iterator& operator++() {
      ++index_;
      start_ = end_ + 2;
      if (index_ < list_->size()) end_ = list_->endOf(index_, start_);
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }

   private:
    friend class TagList;
    iterator(const TagList* list, std::size_t index) : list_(list), index_(index) {
      if (index_ < list_->size()) end_ = list_->endOf(0, 0);
    }
    const TagList* list_ = nullptr;
    std::size_t index_ = 0;
    std::size_t start_ = 0;  // of the current tag in the joined text
    std::size_t end_ = 0;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

  // The list of `tags`, in `pool`. Tests and tools make lists so; the catalogue reads them with
  // a TagListBuilder.
  template <class Texts>
  static TagList of(const Texts& tags, TextPool& pool);

 private:
  friend class TagListBuilder;
  static constexpr std::uint32_t kLatin1 = 1u << 31;
  static constexpr std::uint32_t kStarts = 1u << 30;
  static constexpr std::uint32_t kCountMask = kStarts - 1;

  bool isLatin1() const { return (count_ & kLatin1) != 0; }
  // Where each tag starts, in front of the joined text; only when some tag holds ", ".
  const std::uint32_t* starts() const {
    return reinterpret_cast<const std::uint32_t*>(static_cast<const std::byte*>(data_) -
                                                  size() * sizeof(std::uint32_t));
  }
  // The end of tag `index`, which starts at `start`.
  std::size_t endOf(std::size_t index, std::size_t start) const;

  const void* data_ = nullptr;  // the joined text
  std::uint32_t joinedSize_ = 0;
  std::uint32_t count_ = 0;  // the number of tags, with the flags above
};

// Reads a list of tags one by one into memory that grows without copying, and puts the list
// into a pool when it is complete. A long list's memory is handed to the pool whole rather than
// copied, so that a mod of a million tags never holds its tags twice.
class TagListBuilder {
 public:
  // `budget`, when given, counts the memory of the lists being read.
  explicit TagListBuilder(MemoryBudget* budget = nullptr);

  // Begins a new list.
  void clear();
  // Begins the next tag, empty; its units follow through append.
  void addTag();
  void append(Latin1View units);
  void append(TextView units);
  // The list read since clear, in `pool`; the builder is then empty.
  TagList finish(TextPool& pool);

 private:
  std::size_t joinedSize() const { return wide_ ? utf16_.size() : latin1_.size(); }
  // From here on the joined text is held in UTF-16.
  void widen();
  // Looks for ", " in the tag that ends here, and notes where tags start once one holds it.
  void endTag();
  // The starts of every tag so far, from the separators (while no tag holds one).
  void startsFromSeparators();

  GrowingArray<unsigned char> latin1_;
  GrowingArray<char16_t> utf16_;        // the joined text, once a tag holds a unit from 0x100 up
  GrowingArray<std::uint32_t> starts_;  // of each tag, once one holds ", "
  std::uint32_t count_ = 0;
  std::size_t tagStart_ = 0;
  bool wide_ = false;
  bool separatorInTag_ = false;
};

template <class Texts>
TagList TagList::of(const Texts& tags, TextPool& pool) {
  TagListBuilder builder;
  for (const auto& tag : tags) {
    builder.addTag();
    builder.append(TextView(tag));
  }
  return builder.finish(pool);
}

}  // namespace repository
