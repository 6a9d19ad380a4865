#pragma once
// The JSON reader of the catalogue. Our own, because the documents fix behaviour that no library
// offers: UTF-8 decoding in which every bad byte sequence reads as one space, input that ends at
// the first zero, integers accumulated modulo 2^64, control characters allowed in strings, and
// exact errors of which the first one met wins. The reader keeps the error of its last parse, as
// a code (json_error.h) and where it met it; it never throws. Running out of memory, or past what
// one document may take (a file larger than the document limit, or a parse that would pass the
// memory budget), is the error OutOfMemory.
//
// A parse either builds a document, or hands what it reads straight to a builder (see
// json_parser.h) that makes records of it, so that a large document is never held twice.

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "repository/platform/arena.h"
#include "repository/platform/file_buffer.h"
#include "repository/platform/json.h"
#include "repository/platform/json_error.h"
#include "repository/platform/json_parser.h"
#include "repository/platform/memory_budget.h"
#include "repository/platform/text.h"

namespace repository {

class JsonReader {
 public:
  // What one document may take. The defaults are build settings.
  struct Limits {
    // A file larger than this is not read.
    std::uint64_t maxFileBytes;
    // The input, the values a parse builds and the records read from them, together.
    std::uint64_t memoryBudget;
    static Limits defaults();
  };

  explicit JsonReader(Limits limits = Limits::defaults());

  // The file's bytes as UTF-8; nothing when the file cannot be read or does not parse.
  std::optional<JsonDocument> readJsonFile(TextView path);
  // The text's own code units, up to its end or its first U+0000.
  std::optional<JsonDocument> readJsonText(TextView text);
  // The first `size` bytes as UTF-8; nothing for a missing buffer or a negative size.
  std::optional<JsonDocument> readJsonBuffer(const void* data, std::int64_t size);

  // The error of the last parse that failed, None after one that succeeded. A file that cannot
  // be read at all gives CannotOpen.
  JsonError jsonError() const { return error_; }
  // Its text, as the log shows it: empty after a parse that succeeded.
  Text jsonErrorText() const { return Text(repository::jsonErrorText(error_)); }
  // Where in its input the last parse that failed met its error, in bytes from the start (0 when
  // it ran out of memory). Tools that check documents tell line and column from it.
  std::size_t jsonErrorOffset() const { return errorOffset_; }

  const Limits& limits() const { return limits_; }

  // Reads the file at `path` into `input`, counted in `budget`, for parseEvents. False, with the
  // error set, when it cannot be read (CannotOpen) or held (OutOfMemory).
  bool readInput(TextView path, FileBuffer& input, MemoryBudget& budget);
  // Takes a file's bytes that are in memory already (downloaded, say) as readInput takes the file:
  // within the document limit, and counted in `budget` as the buffer it reads the file into
  // would be. False, with the error OutOfMemory, where readInput would not hold the file.
  bool countInput(std::span<const std::uint8_t> bytes, MemoryBudget& budget);
  // Those bytes, read as readJsonFile reads the file.
  std::optional<JsonDocument> readJsonInput(std::span<const std::uint8_t> bytes);

  // Parses `input` and hands what it reads to `builder` instead of building a document, giving
  // back the input's memory as the parse goes on. True when the input is one valid JSON text;
  // otherwise the error is set, and what the builder made of it is to be thrown away. A
  // std::bad_alloc from the builder is the error OutOfMemory.
  template <json::Builder Builder>
  bool parseEvents(FileBuffer& input, Builder& builder) {
    const auto bytes = input.bytes();
    return parse(bytes.data(), bytes.data() + bytes.size(), builder, &input);
  }
  template <json::Builder Builder>
  bool parseEvents(std::span<const std::uint8_t> bytes, Builder& builder) {
    return parse(bytes.data(), bytes.data() + bytes.size(), builder, nullptr);
  }

  // Gives back the memory kept from released documents for the next ones.
  void releaseKeptMemory() { blocks_->release(); }
  // The store that documents and records of this reader take their blocks from.
  const std::shared_ptr<ArenaBlocks>& blocks() const { return blocks_; }

 private:
  template <json::Builder Builder>
  bool parse(const unsigned char* begin, const unsigned char* end, Builder& builder,
             FileBuffer* input) {
    error_ = JsonError::None;
    errorOffset_ = 0;
    try {
      json::Parser<Builder> parser(begin, end, builder, input);
      if (const JsonError error = parser.parse(); error != JsonError::None) {
        error_ = error;
        errorOffset_ = parser.offset();
        return false;
      }
      return true;
    } catch (const std::bad_alloc&) {
      error_ = JsonError::OutOfMemory;
      return false;
    }
  }
  std::optional<JsonDocument> document(FileBuffer* input, std::span<const std::uint8_t> bytes,
                                       MemoryBudget& budget);

  Limits limits_;
  std::shared_ptr<ArenaBlocks> blocks_;
  JsonError error_ = JsonError::None;
  std::size_t errorOffset_ = 0;
};

}  // namespace repository
