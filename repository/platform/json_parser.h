#pragma once
// The grammar of the JSON reader, apart from what is built from it: a parser over UTF-8 bytes that
// reports what it reads, in document order, to a builder: the reader's document, or records
// bound straight from the events. Decoding and syntax are the reader's (see json_reader.h); what
// went wrong is a JsonError (json_error.h). The input ends at its end or at its first zero byte,
// which the scanners below treat as the end wherever they meet it, so no separate pass looks for
// it. The parser keeps open containers on an explicit stack, so no depth of nesting can exhaust
// the call stack.

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "repository/platform/file_buffer.h"
#include "repository/platform/json_error.h"
#include "repository/platform/text.h"

namespace repository::json {

// What the parser reports to. Each call may throw std::bad_alloc, which the reader reports as
// JsonError::OutOfMemory. Texts handed over are valid only during the call; the ASCII ones are
// plain string bytes as they stand in the input, without escapes.
template <class B>
concept Builder = requires(B& builder, const unsigned char* ascii, std::size_t size, TextView text,
                           std::int64_t integer, double real, bool truth) {
  builder.beginObject();
  builder.endObject();
  builder.beginArray();
  builder.endArray();
  builder.memberName(ascii, size);
  builder.memberName(text);
  builder.string(ascii, size);
  builder.string(text);
  builder.integer(integer);
  builder.real(real);
  builder.boolean(truth);
  builder.null();
};

// A builder that may find the next value of no use: a string is then checked, not decoded.
template <class B>
concept SkippingBuilder = Builder<B> && requires(B& builder) {
  { builder.skipsValue() } -> std::convertible_to<bool>;
};

// A number with a fraction or an exponent, in ASCII, converted with the full stop as decimal
// separator whatever the process locale.
double toDouble(const std::string& digits);

// The end of a run of plain string bytes (ASCII other than the zero byte, the quotation mark and
// the backslash) starting at `p`.
const unsigned char* plainRunEnd(const unsigned char* p, const unsigned char* end);

template <Builder B>
class Parser {
 public:
  // `end` is the input's end. When the input is `input`'s bytes, the parser gives back the
  // memory of what it has read as it goes on.
  Parser(const unsigned char* begin, const unsigned char* end, B& builder,
         FileBuffer* input = nullptr)
      : begin_(begin), p_(begin), end_(end), builder_(builder), input_(input) {}

  // Parses the whole input; the error, or None when it is one valid JSON text.
  JsonError parse();
  // Where the parse stopped, in bytes from the start: after an error, where the error is.
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

 private:
  static constexpr int kEnd = -1;

  static bool isDigit(int c) { return c >= '0' && c <= '9'; }

  // The character at the cursor, or kEnd at the end of input or a zero character.
  int peek() {
    if (p_ >= end_) return kEnd;
    if (*p_ < 0x80) {
      if (*p_ == 0) return kEnd;
      next_ = p_ + 1;
      return *p_;
    }
    next_ = p_;
    const char16_t c = decodeUtf8(next_, end_);
    return c == 0 ? kEnd : c;
  }
  void take() { p_ = next_; }

  int skipWhitespace() {
    for (;;) {
      const int c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
      take();
    }
  }

  // After the opening quotation mark: the string, through the builder's member name or value.
  template <bool kName>
  JsonError parseString();
  // After the backslash: the escape, its code unit added to the scratch buffer with `kDecode`,
  // and only checked without.
  template <bool kDecode>
  JsonError parseEscape();
  // After the opening quotation mark: a string that no one needs, checked as parseString checks
  // it, with the same errors, but not decoded.
  JsonError skipString();
  JsonError parseNumber();
  JsonError parseNumberSlowly();
  JsonError parseLiteral(const char* rest);

  // Between values: gives back the memory of the input read so far, a few megabytes at a time.
  void releaseRead() {
    constexpr std::ptrdiff_t kStep = 8 << 20;
    if (input_ && p_ - released_ >= kStep) {
      released_ = p_;
      input_->releaseBefore(static_cast<std::size_t>(p_ - begin_));
    }
  }

  const unsigned char* const begin_;
  const unsigned char* p_;
  const unsigned char* next_ = nullptr;
  const unsigned char* const end_;
  B& builder_;
  FileBuffer* const input_;
  const unsigned char* released_ = begin_;
  std::vector<bool> inObject_;  // one entry per open container: object or array
  std::u16string scratch_;
  std::string digits_;
};

template <Builder B>
JsonError Parser<B>::parse() {
  JsonError error = JsonError::None;
  int c;

parseValue:
  c = skipWhitespace();
valueAt:  // c is the first character of a value
  switch (c) {
    case kEnd:
      return JsonError::EndOfInput;
    case '{':
      take();
      builder_.beginObject();
      inObject_.push_back(true);
      c = skipWhitespace();
      if (c == kEnd) return JsonError::EndOfInput;
      if (c == '}') {
        take();
        inObject_.pop_back();
        builder_.endObject();
        goto valueDone;
      }
      if (c != '"') return JsonError::NameExpected;
      goto member;
    case '[':
      take();
      builder_.beginArray();
      inObject_.push_back(false);
      c = skipWhitespace();
      if (c == kEnd) return JsonError::EndOfInput;
      if (c == ']') {
        take();
        inObject_.pop_back();
        builder_.endArray();
        goto valueDone;
      }
      goto valueAt;
    case '"':
      take();
      if constexpr (SkippingBuilder<B>) {
        if (builder_.skipsValue()) {
          if ((error = skipString()) != JsonError::None) return error;
          goto valueDone;
        }
      }
      if ((error = parseString<false>()) != JsonError::None) return error;
      goto valueDone;
    case 't':
      if ((error = parseLiteral("rue")) != JsonError::None) return error;
      builder_.boolean(true);
      goto valueDone;
    case 'f':
      if ((error = parseLiteral("alse")) != JsonError::None) return error;
      builder_.boolean(false);
      goto valueDone;
    case 'n':
      if ((error = parseLiteral("ull")) != JsonError::None) return error;
      builder_.null();
      goto valueDone;
    default:
      if (c == '-' || isDigit(c)) {
        if ((error = parseNumber()) != JsonError::None) return error;
        goto valueDone;
      }
      return JsonError::UnexpectedCharacter;
  }

member:  // c is the quotation mark that opens a member name
  take();
  if ((error = parseString<true>()) != JsonError::None) return error;
  c = skipWhitespace();
  if (c == kEnd) return JsonError::EndOfInput;
  if (c != ':') return JsonError::ColonExpected;
  take();
  goto parseValue;

valueDone:  // a value is complete
  if (inObject_.empty())
    return skipWhitespace() == kEnd ? JsonError::None : JsonError::UnexpectedCharacter;
  releaseRead();
  c = skipWhitespace();
  if (c == kEnd) return JsonError::EndOfInput;
  if (inObject_.back()) {
    if (c == ',') {
      take();
      c = skipWhitespace();
      if (c == kEnd) return JsonError::EndOfInput;
      if (c != '"') return JsonError::NameExpected;
      goto member;
    }
    if (c != '}') return JsonError::UnexpectedCharacter;
    take();
    inObject_.pop_back();
    builder_.endObject();
  } else {
    if (c == ',') {
      take();
      goto parseValue;
    }
    if (c != ']') return JsonError::UnexpectedCharacter;
    take();
    inObject_.pop_back();
    builder_.endArray();
  }
  goto valueDone;
}

template <Builder B>
template <bool kName>
JsonError Parser<B>::parseString() {
  // Most strings are plain ASCII up to their closing quotation mark and go to the builder as
  // they stand. Anything else is decoded into the scratch buffer first.
  const unsigned char* run = p_;
  p_ = plainRunEnd(p_, end_);
  if (p_ < end_ && *p_ == '"') {
    const std::size_t size = static_cast<std::size_t>(p_ - run);
    ++p_;
    if constexpr (kName)
      builder_.memberName(run, size);
    else
      builder_.string(run, size);
    return JsonError::None;
  }
  scratch_.clear();
  scratch_.append(run, p_);
  for (;;) {
    const int c = peek();
    if (c == kEnd) return JsonError::EndOfInput;
    take();
    if (c == '"') break;
    if (c == '\\') {
      if (const JsonError error = parseEscape<true>(); error != JsonError::None) return error;
    } else {
      scratch_.push_back(static_cast<char16_t>(c));
    }
    run = p_;
    p_ = plainRunEnd(p_, end_);
    scratch_.append(run, p_);
  }
  if constexpr (kName)
    builder_.memberName(TextView(scratch_));
  else
    builder_.string(TextView(scratch_));
  return JsonError::None;
}

template <Builder B>
JsonError Parser<B>::skipString() {
  for (;;) {
    p_ = plainRunEnd(p_, end_);
    const int c = peek();
    if (c == kEnd) return JsonError::EndOfInput;
    take();
    if (c == '"') return JsonError::None;
    if (c != '\\') continue;
    if (const JsonError error = parseEscape<false>(); error != JsonError::None) return error;
  }
}

template <Builder B>
template <bool kDecode>
JsonError Parser<B>::parseEscape() {
  const int c = peek();
  if (c == kEnd) return JsonError::EndOfInput;
  take();
  char16_t unit;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      unit = static_cast<char16_t>(c);
      break;
    case 'b':
      unit = u'\b';
      break;
    case 'f':
      unit = u'\f';
      break;
    case 'n':
      unit = u'\n';
      break;
    case 'r':
      unit = u'\r';
      break;
    case 't':
      unit = u'\t';
      break;
    case 'u': {
      unsigned value = 0;
      for (int i = 0; i < 4; ++i) {
        const int h = peek();
        if (h == kEnd) return JsonError::EndOfInput;
        if (hexDigitValue(h) < 0) return JsonError::InvalidEscape;
        take();
        value = value * 16 + static_cast<unsigned>(hexDigitValue(h));
      }
      // A surrogate pair written as two escapes is simply its two code units in sequence.
      unit = static_cast<char16_t>(value);
      break;
    }
    default:
      return JsonError::InvalidEscape;
  }
  if constexpr (kDecode) scratch_.push_back(unit);
  return JsonError::None;
}

template <Builder B>
JsonError Parser<B>::parseNumber() {
  // Numbers written in plain ASCII are read straight from the input; one that runs into a
  // multi-byte sequence (which may decode to a digit) is read again character by character.
  const unsigned char* start = p_;
  const unsigned char* q = p_;
  auto digit = [&](const unsigned char* at) { return at < end_ && *at >= '0' && *at <= '9'; };
  auto skipDigits = [&]() {
    const unsigned char* first = q;
    while (digit(q))
      ++q;
    return q != first;
  };
  bool plain = true, fractional = false;
  std::uint64_t accumulated = 0;  // wraps modulo 2^64 by design
  const bool negative = *q == '-';
  if (negative) ++q;
  const unsigned char* integerDigits = q;
  plain = skipDigits();
  for (const unsigned char* d = integerDigits; d < q; ++d)
    accumulated = accumulated * 10 + static_cast<unsigned>(*d - '0');
  if (plain && q < end_ && *q == '.') {
    ++q;
    fractional = true;
    plain = skipDigits();
  }
  if (plain && q < end_ && (*q == 'e' || *q == 'E')) {
    ++q;
    fractional = true;
    if (q < end_ && (*q == '+' || *q == '-')) ++q;
    plain = skipDigits();
  }
  if (!plain || (q < end_ && *q >= 0x80)) return parseNumberSlowly();
  p_ = q;
  if (fractional) {
    builder_.real(toDouble(
        std::string(reinterpret_cast<const char*>(start), static_cast<std::size_t>(q - start))));
  } else {
    builder_.integer(
        static_cast<std::int64_t>(negative ? std::uint64_t{0} - accumulated : accumulated));
  }
  return JsonError::None;
}

template <Builder B>
JsonError Parser<B>::parseNumberSlowly() {
  digits_.clear();
  std::uint64_t accumulated = 0;
  bool fractional = false;
  int c = peek();
  const bool negative = c == '-';
  auto digitsFollow = [&]() -> JsonError {
    c = peek();
    if (c == kEnd) return JsonError::EndOfInput;
    if (!isDigit(c)) return JsonError::InvalidNumber;
    while (isDigit(c)) {
      accumulated = accumulated * 10 + static_cast<unsigned>(c - '0');
      digits_.push_back(static_cast<char>(c));
      take();
      c = peek();
    }
    return JsonError::None;
  };
  if (negative) {
    digits_.push_back('-');
    take();
  }
  if (const JsonError error = digitsFollow(); error != JsonError::None) return error;
  if (c == '.') {
    fractional = true;
    digits_.push_back('.');
    take();
    if (const JsonError error = digitsFollow(); error != JsonError::None) return error;
  }
  if (c == 'e' || c == 'E') {
    fractional = true;
    digits_.push_back('e');
    take();
    c = peek();
    if (c == '+' || c == '-') {
      digits_.push_back(static_cast<char>(c));
      take();
    }
    if (const JsonError error = digitsFollow(); error != JsonError::None) return error;
  }
  if (fractional) {
    builder_.real(toDouble(digits_));
  } else {
    builder_.integer(
        static_cast<std::int64_t>(negative ? std::uint64_t{0} - accumulated : accumulated));
  }
  return JsonError::None;
}

template <Builder B>
JsonError Parser<B>::parseLiteral(const char* rest) {
  take();  // the first letter
  for (; *rest; ++rest) {
    const int c = peek();
    if (c == kEnd) return JsonError::EndOfInput;
    if (c != *rest) return JsonError::UnexpectedCharacter;
    take();
  }
  return JsonError::None;
}

}  // namespace repository::json
