#include "repository/platform/json_reader.h"

#include <locale.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "repository/platform/files.h"

namespace repository {

namespace {

const char16_t kOutOfMemory[] = u"Out of memory";
const char16_t kEndOfInput[] = u"Unexpected end of input";
const char16_t kUnexpectedCharacter[] = u"Unexpected character";
const char16_t kInvalidNumber[] = u"Invalid numeric value";
const char16_t kInvalidEscape[] = u"Invalid escape sequence";
const char16_t kColonExpected[] = u"Expected a ':' character";
const char16_t kNameExpected[] = u"A member name (string) is expected";

constexpr int kEnd = -1;

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}

int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Doubles are converted with the full stop as decimal separator whatever the process locale.
double toDouble(const std::string& digits) {
  double value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec == std::errc()) return value;
  // Out of range: strtod in the "C" locale gives the infinity or zero that from_chars leaves out.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t());
  return strtod_l(digits.c_str(), nullptr, cLocale);
}

// An iterative parser over decoded characters: containers are kept on explicit stacks, so no
// depth of nesting can exhaust the call stack.
class Parser {
 public:
  Parser(const unsigned char* begin, const unsigned char* end, Arena& arena)
      : p_(begin), end_(end), arena_(arena) {}

  // Parses the whole input into `root`; the error text, or nullptr on success.
  const char16_t* parse(JsonValue& root);

 private:
  struct Frame {
    bool isObject;
    std::size_t start;  // first pending entry of this container
  };

  // The character at the cursor, or kEnd at the end of input or a decoded U+0000.
  int peek() {
    if (p_ >= end_) return kEnd;
    if (*p_ < 0x80) {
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

  const char16_t* parseString(const char16_t*& text, std::uint32_t& size);
  const char16_t* parseMemberName(JsonMember& member);
  const char16_t* parseEscape();
  const char16_t* parseNumber(JsonValue& value);
  const char16_t* parseNumberSlowly(JsonValue& value);
  const char16_t* parseLiteral(const char* rest, JsonValue value, JsonValue& out);
  JsonValue closeContainer();

  const unsigned char* p_;
  const unsigned char* next_ = nullptr;
  const unsigned char* const end_;
  Arena& arena_;
  std::vector<Frame> frames_;
  std::vector<JsonMember> pending_;  // elements and members of the open containers
  std::u16string scratch_;
  std::string digits_;
  // Member names repeat in every element of an array of records: short plain ones are stored
  // once per document, found again through this direct-mapped cache.
  struct CachedName {
    const char16_t* text = nullptr;
    std::uint32_t size = 0;
  };
  std::array<CachedName, 256> names_{};
};

const char16_t* Parser::parse(JsonValue& root) {
  // Each value is written straight into its place: the root, or the entry of its container that
  // waits on the pending stack. (Composing it elsewhere and copying it costs a store-forwarding
  // stall per value.)
  auto slot = [&]() -> JsonValue& { return frames_.empty() ? root : pending_.back().value; };
  const char16_t* error = nullptr;
  int c;

parseValue:
  c = skipWhitespace();
valueAt:  // c is the first character of a value
  switch (c) {
    case kEnd:
      return kEndOfInput;
    case '{':
      take();
      frames_.push_back({true, pending_.size()});
      c = skipWhitespace();
      if (c == kEnd) return kEndOfInput;
      if (c == '}') {
        take();
        slot() = closeContainer();
        goto valueDone;
      }
      if (c != '"') return kNameExpected;
      goto member;
    case '[':
      take();
      frames_.push_back({false, pending_.size()});
      c = skipWhitespace();
      if (c == kEnd) return kEndOfInput;
      if (c == ']') {
        take();
        slot() = closeContainer();
        goto valueDone;
      }
      pending_.push_back({});
      goto valueAt;
    case '"': {
      take();
      const char16_t* text;
      std::uint32_t size;
      if ((error = parseString(text, size))) return error;
      slot() = JsonValue::string(text, size);
      goto valueDone;
    }
    case 't':
      if ((error = parseLiteral("rue", JsonValue::boolean(true), slot()))) return error;
      goto valueDone;
    case 'f':
      if ((error = parseLiteral("alse", JsonValue::boolean(false), slot()))) return error;
      goto valueDone;
    case 'n':
      if ((error = parseLiteral("ull", JsonValue::null(), slot()))) return error;
      goto valueDone;
    default:
      if (c == '-' || isDigit(c)) {
        if ((error = parseNumber(slot()))) return error;
        goto valueDone;
      }
      return kUnexpectedCharacter;
  }

member:  // c is the quotation mark that opens a member name
  take();
  pending_.emplace_back();
  if ((error = parseMemberName(pending_.back()))) return error;
  c = skipWhitespace();
  if (c == kEnd) return kEndOfInput;
  if (c != ':') return kColonExpected;
  take();
  goto parseValue;

valueDone:  // the value is complete in its slot
  if (frames_.empty()) return skipWhitespace() == kEnd ? nullptr : kUnexpectedCharacter;
  c = skipWhitespace();
  if (c == kEnd) return kEndOfInput;
  if (frames_.back().isObject) {
    if (c == ',') {
      take();
      c = skipWhitespace();
      if (c == kEnd) return kEndOfInput;
      if (c != '"') return kNameExpected;
      goto member;
    }
    if (c != '}') return kUnexpectedCharacter;
  } else {
    if (c == ',') {
      take();
      pending_.push_back({});
      goto parseValue;
    }
    if (c != ']') return kUnexpectedCharacter;
  }
  take();
  slot() = closeContainer();
  goto valueDone;
}

JsonValue Parser::closeContainer() {
  const Frame frame = frames_.back();
  frames_.pop_back();
  const std::size_t count = pending_.size() - frame.start;
  if (count > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  const auto size = static_cast<std::uint32_t>(count);
  const JsonMember* entries = pending_.data() + frame.start;
  JsonValue value;
  if (frame.isObject) {
    JsonMember* members = size ? arena_.allocateArray<JsonMember>(size) : nullptr;
    if (size) std::memcpy(members, entries, size * sizeof(JsonMember));
    value = JsonValue::object(members, size);
  } else {
    JsonValue* elements = size ? arena_.allocateArray<JsonValue>(size) : nullptr;
    for (std::uint32_t i = 0; i < size; ++i)
      elements[i] = entries[i].value;
    value = JsonValue::array(elements, size);
  }
  pending_.resize(frame.start);
  return value;
}

// The end of a run of plain string bytes: ASCII other than the quotation mark and the backslash.
// Eight bytes are tested at a time; the first flagged byte of a word is exact.
const unsigned char* plainRunEnd(const unsigned char* p, const unsigned char* end) {
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  auto hasZeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t flagged =
        (word & highs) | hasZeroByte(word ^ (ones * '"')) | hasZeroByte(word ^ (ones * '\\'));
    if (flagged) return p + (__builtin_ctzll(flagged) >> 3);
    p += 8;
  }
  while (p < end && *p < 0x80 && *p != '"' && *p != '\\')
    ++p;
  return p;
}

const char16_t* Parser::parseString(const char16_t*& text, std::uint32_t& size) {
  // Most strings are plain ASCII up to their closing quotation mark: widened straight into the
  // document. Anything else goes through the scratch buffer and the full decoding.
  const unsigned char* run = p_;
  p_ = plainRunEnd(p_, end_);
  if (p_ < end_ && *p_ == '"') {
    const std::size_t length = static_cast<std::size_t>(p_ - run);
    ++p_;
    if (length > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    size = static_cast<std::uint32_t>(length);
    if (length == 0) {
      text = nullptr;
      return nullptr;
    }
    char16_t* copy = arena_.allocateArray<char16_t>(length);
    for (std::size_t i = 0; i < length; ++i)
      copy[i] = run[i];
    text = copy;
    return nullptr;
  }
  scratch_.clear();
  scratch_.append(run, p_);
  for (;;) {
    const int c = peek();
    if (c == kEnd) return kEndOfInput;
    take();
    if (c == '"') break;
    if (c == '\\') {
      if (const char16_t* error = parseEscape()) return error;
    } else {
      scratch_.push_back(static_cast<char16_t>(c));
    }
    run = p_;
    p_ = plainRunEnd(p_, end_);
    scratch_.append(run, p_);
  }
  if (scratch_.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  size = static_cast<std::uint32_t>(scratch_.size());
  if (size == 0) {
    text = nullptr;
    return nullptr;
  }
  char16_t* copy = arena_.allocateArray<char16_t>(size);
  std::memcpy(copy, scratch_.data(), size * sizeof(char16_t));
  text = copy;
  return nullptr;
}

const char16_t* Parser::parseMemberName(JsonMember& member) {
  constexpr std::size_t kLongestCached = 32;
  const unsigned char* run = p_;
  const unsigned char* runEnd = plainRunEnd(p_, end_);
  const std::size_t length = static_cast<std::size_t>(runEnd - run);
  if (runEnd == end_ || *runEnd != '"' || length == 0 || length > kLongestCached)
    return parseString(member.nameText, member.nameSize);
  std::uint32_t hash = 2166136261u;
  for (const unsigned char* c = run; c < runEnd; ++c)
    hash = (hash ^ *c) * 16777619u;
  CachedName& cached = names_[(hash ^ (hash >> 8)) & 255];
  const bool hit = cached.size == length && std::equal(run, runEnd, cached.text);
  if (!hit) {
    if (const char16_t* error = parseString(cached.text, cached.size)) return error;
  } else {
    p_ = runEnd + 1;
  }
  member.nameText = cached.text;
  member.nameSize = cached.size;
  return nullptr;
}

const char16_t* Parser::parseEscape() {
  const int c = peek();
  if (c == kEnd) return kEndOfInput;
  take();
  switch (c) {
    case '"':
    case '\\':
    case '/':
      scratch_.push_back(static_cast<char16_t>(c));
      return nullptr;
    case 'b':
      scratch_.push_back(u'\b');
      return nullptr;
    case 'f':
      scratch_.push_back(u'\f');
      return nullptr;
    case 'n':
      scratch_.push_back(u'\n');
      return nullptr;
    case 'r':
      scratch_.push_back(u'\r');
      return nullptr;
    case 't':
      scratch_.push_back(u'\t');
      return nullptr;
    case 'u': {
      unsigned unit = 0;
      for (int i = 0; i < 4; ++i) {
        const int h = peek();
        if (h == kEnd) return kEndOfInput;
        if (hexValue(h) < 0) return kInvalidEscape;
        take();
        unit = unit * 16 + static_cast<unsigned>(hexValue(h));
      }
      // A surrogate pair written as two escapes is simply its two code units in sequence.
      scratch_.push_back(static_cast<char16_t>(unit));
      return nullptr;
    }
    default:
      return kInvalidEscape;
  }
}

const char16_t* Parser::parseNumber(JsonValue& value) {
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
  if (!plain || (q < end_ && *q >= 0x80)) return parseNumberSlowly(value);
  p_ = q;
  if (fractional) {
    value = JsonValue::real(toDouble(
        std::string(reinterpret_cast<const char*>(start), static_cast<std::size_t>(q - start))));
  } else {
    value = JsonValue::integer(
        static_cast<std::int64_t>(negative ? std::uint64_t{0} - accumulated : accumulated));
  }
  return nullptr;
}

const char16_t* Parser::parseNumberSlowly(JsonValue& value) {
  digits_.clear();
  std::uint64_t accumulated = 0;
  bool fractional = false;
  int c = peek();
  const bool negative = c == '-';
  auto digitsFollow = [&]() -> const char16_t* {
    c = peek();
    if (c == kEnd) return kEndOfInput;
    if (!isDigit(c)) return kInvalidNumber;
    while (isDigit(c)) {
      accumulated = accumulated * 10 + static_cast<unsigned>(c - '0');
      digits_.push_back(static_cast<char>(c));
      take();
      c = peek();
    }
    return nullptr;
  };
  if (negative) {
    digits_.push_back('-');
    take();
  }
  if (const char16_t* error = digitsFollow()) return error;
  if (c == '.') {
    fractional = true;
    digits_.push_back('.');
    take();
    if (const char16_t* error = digitsFollow()) return error;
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
    if (const char16_t* error = digitsFollow()) return error;
  }
  if (fractional) {
    value = JsonValue::real(toDouble(digits_));
  } else {
    value = JsonValue::integer(
        static_cast<std::int64_t>(negative ? std::uint64_t{0} - accumulated : accumulated));
  }
  return nullptr;
}

const char16_t* Parser::parseLiteral(const char* rest, JsonValue literal, JsonValue& out) {
  take();  // the first letter
  for (; *rest; ++rest) {
    const int c = peek();
    if (c == kEnd) return kEndOfInput;
    if (c != *rest) return kUnexpectedCharacter;
    take();
  }
  out = literal;
  return nullptr;
}

}  // namespace

JsonValue JsonValue::boolean(bool value) {
  JsonValue v;
  v.kind_ = JsonKind::Boolean;
  v.integral_ = value;
  return v;
}

JsonValue JsonValue::integer(std::int64_t value) {
  JsonValue v;
  v.kind_ = JsonKind::Number;
  v.integral_ = true;
  v.u_.integer = value;
  return v;
}

JsonValue JsonValue::real(double value) {
  JsonValue v;
  v.kind_ = JsonKind::Number;
  v.u_.real = value;
  return v;
}

JsonValue JsonValue::string(const char16_t* text, std::uint32_t size) {
  JsonValue v;
  v.kind_ = JsonKind::String;
  v.size_ = size;
  v.u_.text = text;
  return v;
}

JsonValue JsonValue::array(const JsonValue* elements, std::uint32_t size) {
  JsonValue v;
  v.kind_ = JsonKind::Array;
  v.size_ = size;
  v.u_.elements = elements;
  return v;
}

JsonValue JsonValue::object(const JsonMember* members, std::uint32_t size) {
  JsonValue v;
  v.kind_ = JsonKind::Object;
  v.size_ = size;
  v.u_.members = members;
  return v;
}

const JsonValue* JsonValue::member(TextView name) const {
  const auto all = members();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->name() == name) return &it->value;
  }
  return nullptr;
}

std::optional<JsonDocument> JsonReader::parse(const unsigned char* data, std::size_t size) {
  errorText_.clear();
  // The input ends at its first zero byte.
  const void* zero = size ? std::memchr(data, 0, size) : nullptr;
  const unsigned char* end = zero ? static_cast<const unsigned char*>(zero) : data + size;
  try {
    Arena arena;
    JsonValue root;
    const char16_t* error;
    {
      Parser parser(data, end, arena);
      error = parser.parse(root);
    }
    if (error) {
      errorText_ = error;
      return std::nullopt;
    }
    return JsonDocument(std::move(arena), root);
  } catch (const std::bad_alloc&) {
    errorText_ = kOutOfMemory;
    return std::nullopt;
  }
}

std::optional<JsonDocument> JsonReader::readJsonFile(TextView path) {
  const auto bytes = readFile(path);
  if (!bytes) {
    errorText_ = u"Cannot open file";
    return std::nullopt;
  }
  return parse(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
}

std::optional<JsonDocument> JsonReader::readJsonText(TextView text) {
  // Each code unit encoded on its own decodes back to exactly that unit, lone surrogates too,
  // and U+0000 becomes the zero byte that ends the input.
  const std::string bytes = toUtf8PerUnit(text);
  return parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::optional<JsonDocument> JsonReader::readJsonBuffer(const void* data, std::int64_t size) {
  if (data == nullptr || size < 0) return std::nullopt;
  return parse(static_cast<const unsigned char*>(data), static_cast<std::size_t>(size));
}

}  // namespace repository
