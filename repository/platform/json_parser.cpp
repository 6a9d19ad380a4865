#include "repository/platform/json_parser.h"

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace repository::json {

double toDouble(const std::string& digits) {
  double value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec == std::errc()) return value;
  // Out of range: strtod in the "C" locale gives the infinity or zero that from_chars leaves out.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t());
  return strtod_l(digits.c_str(), nullptr, cLocale);
}

// Eight bytes are tested at a time; the first flagged byte of a word is exact.
const unsigned char* plainRunEnd(const unsigned char* p, const unsigned char* end) {
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  auto hasZeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t flagged = (word & highs) | hasZeroByte(word) |
                                  hasZeroByte(word ^ (ones * '"')) |
                                  hasZeroByte(word ^ (ones * '\\'));
    if (flagged) return p + (__builtin_ctzll(flagged) >> 3);
    p += 8;
  }
  while (p < end && *p < 0x80 && *p != 0 && *p != '"' && *p != '\\')
    ++p;
  return p;
}

}  // namespace repository::json
