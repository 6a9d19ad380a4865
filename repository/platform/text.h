#pragma once
// Text of the catalogue: UTF-16 code units in memory, so that lone surrogates survive every
// round trip, with the conversions to and from UTF-8 that the files and the log need.

#include <cstdint>
#include <string>
#include <string_view>

namespace repository {

using Text = std::u16string;
using TextView = std::u16string_view;

// Decodes one character of UTF-8 at `p` (which must be before `end`) and advances `p` past it.
// Two- and three-byte forms are accepted without checking for overlong forms or surrogates;
// anything else (a stray continuation byte, a four-byte lead, a cut-short sequence) is one
// space, which consumes the bad byte and every continuation byte directly after it.
inline char16_t decodeUtf8(const unsigned char*& p, const unsigned char* end) {
  const unsigned b = *p;
  if (b < 0x80) {
    ++p;
    return static_cast<char16_t>(b);
  }
  const auto continuation = [](unsigned c) { return (c & 0xC0) == 0x80; };
  const auto left = end - p;
  if (left >= 2 && (b & 0xE0) == 0xC0 && continuation(p[1])) {
    const char16_t c = static_cast<char16_t>(((b & 0x1F) << 6) | (p[1] & 0x3F));
    p += 2;
    return c;
  }
  if (left >= 3 && (b & 0xF0) == 0xE0 && continuation(p[1]) && continuation(p[2])) {
    const char16_t c =
        static_cast<char16_t>(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
    p += 3;
    return c;
  }
  ++p;
  while (p < end && continuation(*p))
    ++p;
  return u' ';
}

inline constexpr bool isHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
inline constexpr bool isLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// The value of a hexadecimal digit (either case), or -1 for any other character.
inline constexpr int hexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text from UTF-8 bytes, decoded as above; zero bytes are kept as characters.
Text fromUtf8(std::string_view bytes);

// Text from ASCII (or Latin-1) bytes, one code unit per byte.
Text fromLatin1(std::string_view bytes);

// UTF-8 of a text: a surrogate pair becomes one four-byte sequence, a lone surrogate its own
// three-byte sequence (so nothing is lost).
std::string toUtf8(TextView text);

// UTF-8 for readers that take nothing but valid UTF-8: as toUtf8, except that a lone surrogate
// becomes U+FFFD (EF BF BD).
std::string toValidUtf8(TextView text);

// UTF-8 with each code unit encoded on its own in one to three bytes, surrogates included:
// exactly the forms that decodeUtf8 reads back unit for unit.
std::string toUtf8PerUnit(TextView text);
void appendUtf8PerUnit(std::string& out, char16_t unit);

// Decimal digits of a number, with a leading '-' when negative.
Text toText(std::int64_t number);

// The simple one-to-one lower-case mapping of every UTF-16 code unit, as a table of 65,536
// entries made once; surrogates map to themselves.
const char16_t* lowerCaseTable();

inline char16_t toLower(char16_t c) {
  return lowerCaseTable()[c];
}

}  // namespace repository
