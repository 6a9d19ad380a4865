#pragma once
// The JSON reader of the catalogue. Our own, because the documents fix behaviour that no library
// offers: UTF-8 decoding in which every bad byte sequence reads as one space, input that ends at
// the first zero, integers accumulated modulo 2^64, control characters allowed in strings, and
// exact error texts of which the first one met wins. The reader keeps the error text of its
// last parse; it never throws (running out of memory is the error "Out of memory").

#include <cstdint>
#include <optional>

#include "repository/platform/json.h"
#include "repository/platform/text.h"

namespace repository {

class JsonReader {
 public:
  // The file's bytes as UTF-8; nothing when the file cannot be read or does not parse.
  std::optional<JsonDocument> readJsonFile(TextView path);
  // The text's own code units, up to its end or its first U+0000.
  std::optional<JsonDocument> readJsonText(TextView text);
  // The first `size` bytes as UTF-8; nothing for a missing buffer or a negative size.
  std::optional<JsonDocument> readJsonBuffer(const void* data, std::int64_t size);

  // The error of the last parse that failed, empty after one that succeeded. A file that
  // cannot be read at all gives "Cannot open file".
  const Text& jsonErrorText() const { return errorText_; }

 private:
  std::optional<JsonDocument> parse(const unsigned char* data, std::size_t size);

  Text errorText_;
};

}  // namespace repository
