#pragma once
// The response side of our HTTP/1.1 client, as a pure parser on bytes with no socket in sight:
// status line, header lines up to the empty line, then a body framed by Content-Length (which
// wins), by chunked coding, or by the peer's close. It takes the bytes in whatever pieces they
// arrive and hands out the body bytes as views into those pieces, so a body is never held whole.

#include <cstdint>
#include <string>
#include <string_view>

namespace repository {

class HttpResponseParser {
 public:
  // A head (status line, headers and the empty line) longer than this is refused.
  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
  // A chunk-size line (size, extensions) longer than this is refused.
  static constexpr std::size_t kMaxChunkLineBytes = 64 * 1024;

  enum class Status { NeedMore, Complete, Failed };
  enum class Error {
    None,
    RejectedStatus,    // the status line holds neither "200" nor "302"; known once the head
                       // has ended (or failed), so that its Location is at hand
    HeadTooLarge,      // no empty line within kMaxHeadBytes
    BadContentLength,  // not a decimal number, above 2^63 - 1, or two that disagree
    BadChunk,          // bad chunk size, overlong size line, or no line end after a chunk's data
    CutShort,          // the peer closed before the body was complete
    NoResponse,        // the peer closed before sending anything
    Truncated,         // a body that only the close frames ended in a close that may be forged
  };
  enum class Framing { Unknown, Length, Chunked, UntilClose };

  // Consumes bytes from the front of `input` and returns the next body bytes, a view into
  // `input` (empty when there are none yet). Each call consumes at least one byte while the
  // status is NeedMore and `input` is not empty. Bytes after a complete body, and all bytes
  // once the parse has failed, are left in `input` unread.
  std::string_view next(std::string_view& input);

  // Tells the parser that the peer has closed the connection: a body framed by the close is
  // then complete, anything else unfinished has failed. `confirmed` is false for a TLS connection
  // that ended without close_notify: anyone on the way can end it so, so such a close completes
  // nothing.
  void finish(bool confirmed = true);

  Status status() const { return status_; }
  Error error() const { return error_; }
  bool headComplete() const { return state_ > State::Head; }
  Framing framing() const { return framing_; }
  // The status line without its line end, once it is complete.
  bool gotStatusLine() const { return gotStatusLine_; }
  const std::string& statusLine() const { return statusLine_; }
  // Whether the status line was refused; the rest of such a head is read for its Location.
  bool rejected() const { return rejected_; }
  // The value of a rejected response's Location header, where it has one.
  const std::string& location() const { return location_; }
  // The announced Content-Length, or -1.
  std::int64_t contentLength() const { return contentLength_; }
  // Body bytes handed out so far.
  std::int64_t bodyBytes() const { return bodyBytes_; }

 private:
  enum class State { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Done };

  void consumeHead(std::string_view& input);
  void headLine(std::string_view line);
  void endOfHead();
  void consumeChunkSize(std::string_view& input);
  void consumeChunkDataEnd(std::string_view& input);
  std::string_view take(std::string_view& input, std::int64_t limit);
  void fail(Error error);

  State state_ = State::Head;
  Status status_ = Status::NeedMore;
  Error error_ = Error::None;
  Framing framing_ = Framing::Unknown;

  std::string line_;  // the head line being assembled
  std::size_t headBytes_ = 0;
  bool sawAnything_ = false;
  bool gotStatusLine_ = false;
  std::string statusLine_;
  bool rejected_ = false;
  std::string location_;
  bool chunked_ = false;
  std::int64_t contentLength_ = -1;

  std::int64_t remaining_ = 0;  // of the Content-Length body, or of the current chunk
  std::int64_t bodyBytes_ = 0;

  // The chunk-size line: its value, whether it had a digit, whether the digits have ended
  // (extensions or blanks follow), a CR seen last, and its length so far.
  std::uint64_t chunkSize_ = 0;
  bool chunkDigits_ = false;
  bool chunkDigitsEnded_ = false;
  bool chunkSawCr_ = false;
  std::size_t chunkLineBytes_ = 0;
};

}  // namespace repository
