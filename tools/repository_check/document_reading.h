#pragma once
// Telling why the client's reader could not read a document: the file could not be opened or
// held, or the JSON does not parse, with the reader's own error text at its line and column.

#include "repository/platform/aes.h"
#include "repository/platform/json_reader.h"
#include "tools/repository_check/problem.h"

namespace repository::check {

// The error of the last read by `reader`, which failed: its text and where it met it.
struct ReadError {
  Text text;
  std::size_t offset = 0;

  static ReadError of(const JsonReader& reader) {
    return {reader.jsonErrorText(), reader.jsonErrorOffset()};
  }
};

// The problem of the document in `path` that `error` kept the client from reading. The line and
// column are counted in the file's bytes, or in its plaintext when `decryptedWith` is given.
Problem unreadableDocument(Document document, TextView path, const ReadError& error,
                           std::uint64_t maxFileBytes, const AesKey* decryptedWith = nullptr);

// Whether decrypted bytes start like a JSON text rather than noise: a bracket or brace after
// optional whitespace, and no control bytes but whitespace among the first ones. Noise passes
// this for about one key in ten million.
bool looksLikeJsonText(std::span<const std::uint8_t> bytes);

}  // namespace repository::check
