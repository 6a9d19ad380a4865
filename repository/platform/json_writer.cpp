/*
 * Builds the bytes of a JSON array of flat objects in one string grown by appending.
 * formatJsonArray walks the objects and hands each to appendObject, which measures its longest
 * member name first and then writes each member through appendString or appendInteger.
 */
#include "repository/platform/json_writer.h"

#include <algorithm>
#include <charconv>

namespace repository {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

// Each code unit on its own: a surrogate, paired or not, becomes its own three-byte sequence,
// which is what the reader decodes back into that very unit.
void appendString(std::string& out, TextView text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char16_t c : text) {
    switch (c) {
      case u'"':
        out += "\\\"";
        break;
      case u'\\':
        out += "\\\\";
        break;
      case u'\b':
        out += "\\b";
        break;
      case u'\t':
        out += "\\t";
        break;
      case u'\n':
        out += "\\n";
        break;
      case u'\f':
        out += "\\f";
        break;
      case u'\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          appendUtf8PerUnit(out, c);
        }
    }
  }
  out.push_back('"');
}

void appendInteger(std::string& out, std::int64_t value) {
  // Twenty-four characters are more than the twenty of the longest int64, -9223372036854775808, so
  // to_chars cannot run out of room here.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void appendObject(std::string& out, const JsonWriterObject& object) {
  std::size_t longest = 0;
  for (const auto& member : object)
    longest = std::max(longest, member.name.size());
  out += "  {";
  for (std::size_t i = 0; i < object.size(); ++i) {
    const auto& member = object[i];
    if (i > 0) out.push_back(',');
    out += kLineBreak;
    out += "    ";
    appendString(out, member.name);
    // Padding after the quoted name lines the colons up: with members "id" and "title", "id" gets
    // three spaces and "title" none.
    out.append(longest - member.name.size(), ' ');
    out += ": ";
    if (const auto* integer = std::get_if<std::int64_t>(&member.value))
      appendInteger(out, *integer);
    else
      appendString(out, std::get<TextView>(member.value));
  }
  out += kLineBreak;
  out += "  }";
}

}  // namespace

std::string formatJsonArray(std::span<const JsonWriterObject> objects) {
  std::string out = "[";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += kLineBreak;
    appendObject(out, objects[i]);
  }
  // An empty span skips the loop and this break, giving exactly "[]".
  if (!objects.empty()) out += kLineBreak;
  out.push_back(']');
  return out;
}

}  // namespace repository
