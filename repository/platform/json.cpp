/*
 * Builds JsonValue objects that record a kind, a count and a pointer to text, elements or members
 * that the caller keeps alive, since the value holds no copy; lookup by name reads such an
 * object's members.
 */
#include "repository/platform/json.h"

namespace repository {

JsonValue JsonValue::boolean(bool value) {
  JsonValue v;
  v.kind_ = JsonKind::Boolean;
  // A boolean keeps its value in the integral_ flag, not in the union.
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

// Searches from the last member back, so with duplicate names the last one wins; null when no
// member matches.
const JsonValue* JsonValue::member(TextView name) const {
  const auto all = members();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->name() == name) return &it->value;
  }
  return nullptr;
}

}  // namespace repository
