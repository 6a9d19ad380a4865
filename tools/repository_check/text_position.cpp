#include "tools/repository_check/text_position.h"

#include <algorithm>

#include "repository/platform/text.h"

namespace repository::check {

TextPosition textPosition(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const unsigned char* p = bytes.data();
  const unsigned char* const end = bytes.data() + std::min(offset, bytes.size());
  TextPosition position;
  while (p < end) {
    if (*p == '\n' || *p == '\r') {
      // CR LF is one line end; the LF after a CR that stands right at the offset is not passed.
      if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
      ++p;
      ++position.line;
      position.column = 1;
      continue;
    }
    decodeUtf8(p, end);
    ++position.column;
  }
  return position;
}

}  // namespace repository::check
