#pragma once
// Telling why the client's reader could not read a document: the file could not be opened or
// held, or the JSON does not parse, with the reader's own error text at its line and column.
// The check holds each document's bytes in memory, as they were downloaded or read from a file.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "repository/platform/aes.h"
#include "repository/platform/file_buffer.h"
#include "repository/platform/json_reader.h"
#include "tools/repository_check/findings.h"

namespace repository::check {

// The error of the last read by `reader`, which failed: what it was and where it met it.
struct ReadError {
  JsonError error = JsonError::None;
  std::size_t offset = 0;

  static ReadError of(const JsonReader& reader) {
    return {reader.jsonError(), reader.jsonErrorOffset()};
  }
};

// The problem of the document of `bytes` that `error` kept the client from reading. The line and
// column are counted in those bytes, or in their plaintext when `decryptedWith` is given.
Problem unreadableDocument(Document document, std::span<const std::uint8_t> bytes,
                           const ReadError& error, const AesKey* decryptedWith = nullptr);

// The problem of a document file that could not be read into memory (`status`), as the client's
// reader would not read it either.
Problem unreadableFile(Document document, FileBuffer::Status status);

// A copy of `ciphertext` decrypted with `key`; nothing when the memory cannot be had.
std::optional<std::vector<std::uint8_t>> decryptedCopy(std::span<const std::uint8_t> ciphertext,
                                                       const AesKey& key);

// Whether decrypted bytes start like a JSON text rather than noise: a bracket or brace after
// optional whitespace, and no control bytes but whitespace among the first ones. Noise passes
// this for about one key in ten million.
bool looksLikeJsonText(std::span<const std::uint8_t> bytes);

}  // namespace repository::check
