// Feeds arbitrary bytes to the HTTP response parser, once whole and once in pieces whose sizes the
// input's first bytes choose, and demands the same outcome both ways: the same body, the same
// status and error, and a body never longer than an announced Content-Length.

#include <cstdint>
#include <string>
#include <string_view>

#include "repository/platform/http_response.h"

namespace {

using repository::HttpResponseParser;

struct Outcome {
  HttpResponseParser::Status status;
  HttpResponseParser::Error error;
  std::string body;
};

Outcome run(std::string_view bytes, std::string_view sizes, bool closed, bool confirmed) {
  HttpResponseParser parser;
  std::string body;
  std::size_t next = 0;
  while (!bytes.empty() && parser.status() == HttpResponseParser::Status::NeedMore) {
    std::size_t size = bytes.size();
    if (!sizes.empty()) size = static_cast<unsigned char>(sizes[next++ % sizes.size()]) + 1;
    std::string_view piece = bytes.substr(0, size);
    bytes.remove_prefix(piece.size());
    while (!piece.empty() && parser.status() == HttpResponseParser::Status::NeedMore) {
      const std::size_t before = piece.size();
      const auto out = parser.next(piece);
      // Every call makes progress: it consumes input or ends the parse.
      if (piece.size() == before && parser.status() == HttpResponseParser::Status::NeedMore)
        __builtin_trap();
      body += out;
    }
  }
  if (closed) parser.finish(confirmed);
  if (parser.bodyBytes() != static_cast<std::int64_t>(body.size())) __builtin_trap();
  if (parser.framing() == HttpResponseParser::Framing::Length &&
      static_cast<std::int64_t>(body.size()) > parser.contentLength())
    __builtin_trap();
  if (parser.status() == HttpResponseParser::Status::Failed &&
      parser.error() == HttpResponseParser::Error::None)
    __builtin_trap();
  // A refused answer hands out no body, and an unconfirmed close completes none.
  if (parser.rejected() && !body.empty()) __builtin_trap();
  if (closed && !confirmed && parser.framing() == HttpResponseParser::Framing::UntilClose &&
      parser.status() == HttpResponseParser::Status::Complete)
    __builtin_trap();
  return {parser.status(), parser.error(), std::move(body)};
}

}  // namespace

// Input: one byte of flags (bit 0: the peer closes at the end; bit 1: without TLS close_notify),
// one byte n, n bytes of piece sizes, then the response: the bytes a connection brings, in the
// clear or after a TLS handshake.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 2) return 0;
  const bool closed = (input[0] & 1) != 0;
  const bool confirmed = (input[0] & 2) == 0;
  const std::size_t count = static_cast<unsigned char>(input[1]);
  input.remove_prefix(2);
  const auto sizes = input.substr(0, count);
  input.remove_prefix(sizes.size());

  const auto whole = run(input, {}, closed, confirmed);
  const auto pieces = run(input, sizes, closed, confirmed);
  if (whole.status != pieces.status || whole.error != pieces.error || whole.body != pieces.body)
    __builtin_trap();
  return 0;
}
