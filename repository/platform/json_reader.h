#pragma once
// The JSON reader of the catalogue. Our own, because the documents fix behaviour that no library
// offers: UTF-8 decoding in which every bad byte sequence reads as one space, input that ends at
// the first zero, integers accumulated modulo 2^64, control characters allowed in strings, and
// exact error texts of which the first one met wins. The reader keeps the error text of its
// last parse; it never throws (running out of memory is the error "Out of memory").

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "repository/platform/json.h"
#include "repository/platform/json_parser.h"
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

  // The same, read straight into a builder (see json_parser.h) instead of a document: true when
  // the whole input parsed. What the builder made of a failed parse is to be discarded.
  template <class Builder>
  bool readJsonFileInto(TextView path, Builder& builder);
  template <class Builder>
  bool readJsonBufferInto(const void* data, std::int64_t size, Builder& builder);

  // The error of the last parse that failed, empty after one that succeeded. A file that
  // cannot be read at all gives "Cannot open file".
  const Text& jsonErrorText() const { return errorText_; }

 private:
  std::optional<JsonDocument> parse(const unsigned char* data, std::size_t size);
  template <class Builder>
  bool parseInto(const unsigned char* data, std::size_t size, Builder& builder) {
    return run(data, size, [&](const unsigned char* end) {
      return json::Parser<Builder>(data, end, builder).parse();
    });
  }
  // Runs a parse up to the input's first zero byte and keeps its error text.
  bool run(const unsigned char* data, std::size_t size,
           const std::function<const char16_t*(const unsigned char*)>& parse);
  std::optional<std::string> readInput(TextView path);

  Text errorText_;
};

template <class Builder>
bool JsonReader::readJsonFileInto(TextView path, Builder& builder) {
  const auto bytes = readInput(path);
  return bytes &&
         parseInto(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(), builder);
}

template <class Builder>
bool JsonReader::readJsonBufferInto(const void* data, std::int64_t size, Builder& builder) {
  if (data == nullptr || size < 0) return false;
  return parseInto(static_cast<const unsigned char*>(data), static_cast<std::size_t>(size),
                   builder);
}

}  // namespace repository
