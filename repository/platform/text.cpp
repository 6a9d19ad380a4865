/*
 * Converts between the catalogue's UTF-16 text and byte strings. fromUtf8 and fromLatin1 decode,
 * while toUtf8, toValidUtf8 and the per-unit encoders all end in appendUtf8 and differ only in how
 * surrogates are treated. toText formats integers through fromLatin1, and lowerCaseTable fills its
 * table on the first call only.
 */
#include "repository/platform/text.h"

#include <unicode/uchar.h>

#include <array>
#include <charconv>
#include <memory>
#include <optional>

namespace repository {

Text fromUtf8(std::string_view bytes) {
  Text text;
  // Reserving bytes.size() units always suffices, since every decoded character consumes at least
  // one byte.
  text.reserve(bytes.size());
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
  while (p < end)
    text.push_back(decodeUtf8(p, end));
  return text;
}

Text fromLatin1(std::string_view bytes) {
  // The cast through unsigned char keeps byte 0xE9 as U+00E9 instead of a sign-extended value.
  Text text(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    text[i] = static_cast<unsigned char>(bytes[i]);
  return text;
}

namespace {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // Only reached from encodeUtf8 joining a pair, since a single char16_t and the U+FFFD
    // replacement are both below 0x10000.
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Pairs joined; a lone surrogate kept as it is, or replaced by `lone`.
std::string encodeUtf8(TextView text, std::optional<char32_t> lone) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // The bounds check leaves a high surrogate at the very end unpaired. For a pair, D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (lone && (isHighSurrogate(c) || isLowSurrogate(c))) {
      appendUtf8(out, *lone);
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

}  // namespace

std::string toUtf8(TextView text) {
  return encodeUtf8(text, std::nullopt);
}

std::string toValidUtf8(TextView text) {
  return encodeUtf8(text, U'\xFFFD');
}

std::string toUtf8PerUnit(TextView text) {
  std::string out;
  out.reserve(text.size());
  for (const char16_t c : text)
    appendUtf8(out, c);
  return out;
}

void appendUtf8PerUnit(std::string& out, char16_t unit) {
  appendUtf8(out, unit);
}

Text toText(std::int64_t number) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  return fromLatin1(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

const char16_t* lowerCaseTable() {
  // ICU answers per call; the search lower-cases every character of every field, so the whole
  // Basic Multilingual Plane is tabulated once.
  static const std::unique_ptr<const std::array<char16_t, 0x10000>> table = [] {
    auto t = std::make_unique<std::array<char16_t, 0x10000>>();
    for (char32_t u = 0; u < 0x10000; ++u) {
      const UChar32 lower = u_tolower(static_cast<UChar32>(u));
      (*t)[u] = lower <= 0xFFFF ? static_cast<char16_t>(lower) : static_cast<char16_t>(u);
    }
    return std::unique_ptr<const std::array<char16_t, 0x10000>>(std::move(t));
  }();
  return table->data();
}

}  // namespace repository
