#include "tools/repository_check/document_reading.h"

#include <algorithm>

#include "repository/platform/file_buffer.h"
#include "tools/repository_check/text_position.h"

namespace repository::check {

namespace {

constexpr char16_t kOutOfMemory[] = u"Out of memory";
constexpr char16_t kCannotOpen[] = u"Cannot open file";

bool isWhitespace(std::uint8_t byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

}  // namespace

Problem unreadableDocument(Document document, TextView path, const ReadError& error,
                           std::uint64_t maxFileBytes, const AesKey* decryptedWith) {
  Problem problem;
  problem.document = document;
  if (error.text == kCannotOpen || error.text.empty()) {
    problem.code = Code::NotRead;
    problem.message = "The file cannot be read.";
    return problem;
  }
  if (error.text == kOutOfMemory) {
    problem.code = Code::NotRead;
    problem.message = "It is too large for the client to read: its reader runs out of memory.";
    return problem;
  }
  problem.code = Code::SyntaxError;
  problem.message = std::string(decryptedWith ? "Its decrypted text" : "It") +
                    " does not parse: " + toValidUtf8(error.text) + ".";
  // The reader gives back its input as it goes, so the bytes are read again to count in them.
  FileBuffer bytes;
  if (bytes.read(path, maxFileBytes) != FileBuffer::Status::Read) return problem;
  if (decryptedWith && !decryptEcbCtsInPlace(*decryptedWith, bytes.bytes())) return problem;
  const auto position = textPosition(bytes.bytes(), error.offset);
  problem.line = position.line;
  problem.column = position.column;
  problem.location =
      "line " + std::to_string(position.line) + ", column " + std::to_string(position.column);
  return problem;
}

bool looksLikeJsonText(std::span<const std::uint8_t> bytes) {
  const auto head = bytes.first(std::min<std::size_t>(bytes.size(), 64));
  const auto first = std::find_if_not(head.begin(), head.end(), isWhitespace);
  if (first == head.end() || (*first != '{' && *first != '[')) return false;
  return std::none_of(head.begin(), head.end(),
                      [](std::uint8_t b) { return (b < 0x20 && !isWhitespace(b)) || b == 0x7F; });
}

}  // namespace repository::check
