/*
 * Builds a list of tags as one joined text with ", " between the tags, kept as Latin-1 bytes until
 * a unit outside Latin-1 arrives and as UTF-16 from then on. Tag starts are stored only once some
 * tag itself holds ", ", because only then would searching for the separator misplace a boundary;
 * otherwise each end is found by scanning. finish() copies the text, with any starts ahead of it,
 * into the pool and resets the builder for the next list.
 */
#include "repository/catalogue/tag_list.h"

#include <algorithm>
#include <cstring>

namespace repository {

namespace {

// Where ", " first stands in `units` from `from` on, or the size when nowhere.
template <class Units>
std::size_t findSeparator(Units units, std::size_t from) {
  const auto begin = units.begin(), end = units.end();
  for (auto comma = std::find(begin + from, end, u','); comma != end;
       comma = std::find(comma + 1, end, u',')) {
    if (comma + 1 != end && comma[1] == u' ') return static_cast<std::size_t>(comma - begin);
  }
  return units.size();
}

// A list of this many bytes of text or more is handed to the pool whole.
constexpr std::size_t kAdoptBytes = std::size_t{1} << 20;

}  // namespace

std::size_t TagList::endOf(std::size_t index, std::size_t start) const {
  // The last tag runs to the end of the text; with stored starts, the next start minus the two
  // separator units is the end, so starts 0 and 6 put tag 0's end at 4.
  if (index + 1 == size()) return joinedSize_;
  if (count_ & kStarts) return starts()[index + 1] - 2;
  return joined().visit([&](auto units) { return findSeparator(units, start); });
}

TagListBuilder::TagListBuilder(MemoryBudget* budget)
    : latin1_(budget), utf16_(budget), starts_(budget) {}

void TagListBuilder::clear() {
  latin1_.clear();
  utf16_.clear();
  starts_.clear();
  count_ = 0;
  tagStart_ = 0;
  wide_ = separatorInTag_ = false;
}

void TagListBuilder::addTag() {
  // Counts and offsets are held in 32 bits, the count sharing its word with flags, so a list that
  // would outgrow them is refused as a failed allocation.
  if (count_ == TagList::kCountMask) throw std::bad_alloc();
  if (count_ > 0) {
    // The previous tag is checked for a ", " of its own before the separator is appended, while
    // its text is still the tail of the buffer.
    endTag();
    append(Latin1View(reinterpret_cast<const unsigned char*>(", "), 2));
  }
  ++count_;
  tagStart_ = joinedSize();
  if (tagStart_ > UINT32_MAX) throw std::bad_alloc();
  // Once starts are kept, each later tag records its own.
  if (separatorInTag_) starts_.push_back(static_cast<std::uint32_t>(tagStart_));
}

void TagListBuilder::append(Latin1View units) {
  if (!wide_) {
    latin1_.append(units);
    return;
  }
  std::copy(units.begin(), units.end(), utf16_.appendRoom(units.size()));
}

void TagListBuilder::append(TextView units) {
  // Widening copies what is held so far, so a list widens at most once.
  if (!wide_ && !fitsLatin1(units)) widen();
  if (wide_)
    utf16_.append(units);
  else
    std::copy(units.begin(), units.end(), latin1_.appendRoom(units.size()));
}

void TagListBuilder::widen() {
  std::copy(latin1_.begin(), latin1_.end(), utf16_.appendRoom(latin1_.size()));
  latin1_.clear();
  wide_ = true;
}

void TagListBuilder::endTag() {
  if (separatorInTag_) return;
  // Searching from tagStart_ covers only the current tag, which is the buffer's tail.
  const auto inTag = [&](auto units) { return findSeparator(units, tagStart_) != units.size(); };
  const bool holds = wide_ ? inTag(TextView(utf16_.data(), utf16_.size()))
                           : inTag(Latin1View(latin1_.data(), latin1_.size()));
  if (holds) startsFromSeparators();
}

void TagListBuilder::startsFromSeparators() {
  // Every tag before this one holds no ", ", so each ends at the next one.
  const auto fill = [&](auto units) {
    std::size_t start = 0;
    for (std::uint32_t i = 0; i + 1 < count_; ++i) {
      starts_.push_back(static_cast<std::uint32_t>(start));
      start = findSeparator(units, start) + 2;
    }
  };
  if (wide_)
    fill(TextView(utf16_.data(), utf16_.size()));
  else
    fill(Latin1View(latin1_.data(), latin1_.size()));
  starts_.push_back(static_cast<std::uint32_t>(tagStart_));
  separatorInTag_ = true;
}

TagList TagListBuilder::finish(TextPool& pool) {
  TagList list;
  if (count_ == 0) return list;
  endTag();
  const std::size_t size = joinedSize();
  if (size > UINT32_MAX) throw std::bad_alloc();
  const std::size_t textBytes = size * (wide_ ? sizeof(char16_t) : 1);
  list.joinedSize_ = static_cast<std::uint32_t>(size);
  list.count_ = count_ | (wide_ ? 0 : TagList::kLatin1) | (separatorInTag_ ? TagList::kStarts : 0);
  // A large list with no starts is handed to the pool as its buffer stands, which saves copying
  // it.
  if (!separatorInTag_ && textBytes >= kAdoptBytes) {
    using Region = std::pair<void*, std::size_t>;
    const auto [region, bytes] = wide_ ? Region(utf16_.detach()) : Region(latin1_.detach());
    clear();
    pool.adopt(region, bytes);
    list.data_ = region;
    return list;
  }
  // Otherwise one block holds the starts, aligned for 32-bit reads, then the text; data_ points at
  // the text, so the starts lie just before it.
  const std::size_t startBytes = separatorInTag_ ? count_ * sizeof(std::uint32_t) : 0;
  if (startBytes + textBytes > 0) {
    auto* block =
        static_cast<std::byte*>(pool.allocate(startBytes + textBytes, alignof(std::uint32_t)));
    if (startBytes > 0) std::memcpy(block, starts_.data(), startBytes);
    const void* text = wide_ ? static_cast<const void*>(utf16_.data()) : latin1_.data();
    if (textBytes > 0) std::memcpy(block + startBytes, text, textBytes);
    list.data_ = block + startBytes;
  }
  clear();
  return list;
}

}  // namespace repository
