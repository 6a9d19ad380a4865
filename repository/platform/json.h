#pragma once
// JSON documents: the result of a successful parse. Every value has one of six kinds; a number
// is held as a 64-bit integer or as a double. Strings are UTF-16 code units. All values of a
// document live in the document's arena and are released with it, whatever their depth.
// Values are views: they stay valid as long as their document does.

#include <cstdint>
#include <span>

#include "repository/platform/arena.h"
#include "repository/platform/text.h"

namespace repository {

enum class JsonKind : std::uint8_t { Null, String, Number, Boolean, Array, Object };

struct JsonMember;

class JsonValue {
 public:
  JsonValue() = default;

  JsonKind kind() const { return kind_; }
  bool isObject() const { return kind_ == JsonKind::Object; }
  bool isArray() const { return kind_ == JsonKind::Array; }
  bool isString() const { return kind_ == JsonKind::String; }
  bool isNumber() const { return kind_ == JsonKind::Number; }
  bool isBoolean() const { return kind_ == JsonKind::Boolean; }

  // The text of a string; empty for every other kind.
  TextView string() const { return isString() ? TextView(u_.text, size_) : TextView(); }
  // Numbers without fraction and exponent are held as integers, the others as doubles.
  bool isInteger() const { return isNumber() && integral_; }
  std::int64_t integer() const { return isInteger() ? u_.integer : 0; }
  double real() const { return isNumber() && !integral_ ? u_.real : 0.0; }
  bool boolean() const { return isBoolean() && integral_; }

  // Elements of an array in document order; empty for every other kind.
  std::span<const JsonValue> elements() const;
  // Members of an object in document order, repeated names included; empty for other kinds.
  std::span<const JsonMember> members() const;
  // The member of that name (exact, code unit by code unit); its last occurrence wins.
  const JsonValue* member(TextView name) const;

  static JsonValue null() { return JsonValue(); }
  static JsonValue boolean(bool value);
  static JsonValue integer(std::int64_t value);
  static JsonValue real(double value);
  static JsonValue string(const char16_t* text, std::uint32_t size);
  static JsonValue array(const JsonValue* elements, std::uint32_t size);
  static JsonValue object(const JsonMember* members, std::uint32_t size);

 private:
  JsonKind kind_ = JsonKind::Null;
  bool integral_ = false;  // numbers: held as integer; booleans: the value
  std::uint32_t size_ = 0;
  union {
    std::int64_t integer;
    double real;
    const char16_t* text;
    const JsonValue* elements;
    const JsonMember* members;
  } u_{};
};

struct JsonMember {
  const char16_t* nameText = nullptr;
  std::uint32_t nameSize = 0;
  JsonValue value;

  TextView name() const { return TextView(nameText, nameSize); }
};

class JsonDocument {
 public:
  JsonDocument(Arena arena, JsonValue root) : arena_(std::move(arena)), root_(root) {}

  const JsonValue& root() const { return root_; }
  // Bytes of memory that the document holds.
  std::size_t memoryBytes() const { return arena_.bytesReserved(); }

 private:
  Arena arena_;
  JsonValue root_;
};

inline std::span<const JsonValue> JsonValue::elements() const {
  return isArray() ? std::span<const JsonValue>(u_.elements, size_) : std::span<const JsonValue>();
}

inline std::span<const JsonMember> JsonValue::members() const {
  return isObject() ? std::span<const JsonMember>(u_.members, size_)
                    : std::span<const JsonMember>();
}

}  // namespace repository
