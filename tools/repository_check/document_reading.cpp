/*
 * Turns a failed read of a document into a Problem. Open failures and an unset error become
 * NotRead, running out of memory gets its own sentence, and anything else is a syntax error placed
 * at a line and column. For an encrypted document that line and column are counted in the
 * plaintext. unreadableFile maps a FileBuffer status onto the same path, and looksLikeJsonText is
 * a cheap test of whether decryption produced text.
 */
#include "tools/repository_check/document_reading.h"

#include <algorithm>
#include <new>

#include "tools/repository_check/text_position.h"

namespace repository::check {

namespace {

bool isWhitespace(std::uint8_t byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

}  // namespace

Problem unreadableDocument(Document document, std::span<const std::uint8_t> bytes,
                           const ReadError& error, const AesKey* decryptedWith) {
  Problem problem;
  problem.document = document;
  // An error of None also counts as not read: there is no reader error and no position to report.
  if (error.error == JsonError::CannotOpen || error.error == JsonError::None) {
    problem.code = Code::NotRead;
    problem.message = "The file cannot be read.";
    return problem;
  }
  if (error.error == JsonError::OutOfMemory) {
    problem.code = Code::NotRead;
    problem.message = "It is too large for the client to read: its reader runs out of memory.";
    return problem;
  }
  problem.code = Code::SyntaxError;
  problem.message = std::string(decryptedWith ? "Its decrypted text" : "It") +
                    " does not parse: " + toValidUtf8(jsonErrorText(error.error)) + ".";
  // For an encrypted document the bytes are decrypted again before lines are counted; if that copy
  // cannot be had, the problem keeps line and column 0.
  std::optional<std::vector<std::uint8_t>> plain;
  if (decryptedWith) {
    plain = decryptedCopy(bytes, *decryptedWith);
    if (!plain) return problem;
    // `plain` is declared outside the branch so the span `bytes` now points into still stays valid
    // for textPosition.
    bytes = *plain;
  }
  const auto position = textPosition(bytes, error.offset);
  problem.line = position.line;
  problem.column = position.column;
  return problem;
}

Problem unreadableFile(Document document, FileBuffer::Status status) {
  return unreadableDocument(
      document, {},
      {status == FileBuffer::Status::TooLarge ? JsonError::OutOfMemory : JsonError::CannotOpen, 0});
}

std::optional<std::vector<std::uint8_t>> decryptedCopy(std::span<const std::uint8_t> ciphertext,
                                                       const AesKey& key) {
  try {
    // Decrypts a copy so the caller's ciphertext stays as it was; a failed decryption or
    // allocation both give nothing.
    std::vector<std::uint8_t> plain(ciphertext.begin(), ciphertext.end());
    if (!decryptEcbCtsInPlace(key, plain)) return std::nullopt;
    return plain;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

bool looksLikeJsonText(std::span<const std::uint8_t> bytes) {
  // Only the first 64 bytes are looked at, whatever the size; an empty span has no first byte and
  // gives false.
  const auto head = bytes.first(std::min<std::size_t>(bytes.size(), 64));
  const auto first = std::find_if_not(head.begin(), head.end(), isWhitespace);
  if (first == head.end() || (*first != '{' && *first != '[')) return false;
  // Any byte below 0x20 other than the four whitespace bytes, or 0x7F, marks noise: "{\"a\""
  // passes, "{\x01" fails.
  return std::none_of(head.begin(), head.end(),
                      [](std::uint8_t b) { return (b < 0x20 && !isWhitespace(b)) || b == 0x7F; });
}

}  // namespace repository::check
