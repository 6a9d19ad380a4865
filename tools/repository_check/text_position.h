#pragma once
// Where a byte offset of a document stands for a person reading it: the line, counting a line end
// at every LF, CR LF or lone CR, and the column, counting the characters before it on its line
// as the reader decodes them (so a four-byte UTF-8 sequence, which it reads as one space, is one).

#include <cstdint>
#include <span>

namespace repository::check {

struct TextPosition {
  std::int64_t line = 1;
  std::int64_t column = 1;
};

// The position of byte `offset` of `bytes` (at most their end), both counted from 1.
TextPosition textPosition(std::span<const std::uint8_t> bytes, std::size_t offset);

}  // namespace repository::check
