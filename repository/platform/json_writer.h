#pragma once
// Our own pretty writer for JSON arrays of objects with integer and string members (columns.json),
// because the bytes are fixed: CR LF, two spaces per level, keys padded to the longest of their
// object, and each UTF-16 code unit encoded on its own so that the reader gets every unit back.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "repository/platform/text.h"

namespace repository {

// One member of an object to write. The views must outlive the call that writes them.
struct JsonWriterMember {
  TextView name;
  std::variant<std::int64_t, TextView> value;
};
using JsonWriterObject = std::vector<JsonWriterMember>;

// The bytes of the array: "[]" when it is empty, otherwise one object after the other, each
// member on a line of its own, and no line break after the closing bracket.
std::string formatJsonArray(std::span<const JsonWriterObject> objects);

}  // namespace repository
