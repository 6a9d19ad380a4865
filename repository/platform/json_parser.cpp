#include "repository/platform/json_parser.h"

#include <locale.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace repository::json {

double toDouble(const std::string& digits) {
  double value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec == std::errc()) return value;
  // Out of range: strtod in the "C" locale gives the infinity or zero that from_chars leaves out.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t());
  return strtod_l(digits.c_str(), nullptr, cLocale);
}

// Sixteen bytes are tested at a time where the processor has SSE2, then eight at a time in a
// word; the first flagged byte of a word is exact.
const unsigned char* plainRunEnd(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                     _mm_cmpeq_epi8(bytes, zero));
    // The sign bit of a byte marks one of 0x80 and above.
    const int flagged = _mm_movemask_epi8(special) | _mm_movemask_epi8(bytes);
    if (flagged) return p + __builtin_ctz(static_cast<unsigned>(flagged));
    p += 16;
  }
#endif
  // The first byte in memory is the lowest of the word, so the lowest flag marks the first one.
  static_assert(std::endian::native == std::endian::little,
                "the word-at-a-time scan takes the first byte of a word to be its lowest");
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
