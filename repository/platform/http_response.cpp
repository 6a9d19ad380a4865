// Our own response parser, because the client's acceptance rule (a status line holding "200" or
// "302" anywhere), its framing precedence and its limits are fixed behaviour that no library
// offers in this form.
#include "repository/platform/http_response.h"

#include <algorithm>
#include <limits>

#include "repository/platform/text.h"

namespace repository {

namespace {

constexpr std::int64_t kMaxLength = std::numeric_limits<std::int64_t>::max();

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(),
                    [](char a, char b) { return lowerAscii(a) == b; });
}

bool containsIgnoringCase(std::string_view text, std::string_view lower) {
  return std::search(text.begin(), text.end(), lower.begin(), lower.end(),
                     [](char a, char b) { return lowerAscii(a) == b; }) != text.end();
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// A decimal number of one digit or more, nothing else, at most 2^63 - 1; else -1.
std::int64_t parseLength(std::string_view text) {
  if (text.empty()) return -1;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    const int digit = c - '0';
    // Rejects before multiplying, so the value never passes 2^63 - 1: with value
    // 922337203685477580, digit 7 gives (max - 7) / 10 = 922337203685477580, not greater, so the
    // result is exactly the maximum; digit 8 gives 922337203685477579, smaller than value, so -1.
    if (value > (kMaxLength - digit) / 10) return -1;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

// Each call handles at most one state's worth of input and returns only body bytes; head and
// chunk-framing steps return empty with `input` advanced, so the caller keeps calling while
// `input` is not empty. Once complete or failed it returns empty and leaves `input` untouched.
std::string_view HttpResponseParser::next(std::string_view& input) {
  if (status_ != Status::NeedMore || input.empty()) return {};
  sawAnything_ = true;
  switch (state_) {
    case State::Head:
      consumeHead(input);
      return {};
    case State::Body:
      // A body that only the close ends takes everything offered; finish decides whether it is
      // whole.
      if (framing_ == Framing::UntilClose) return take(input, kMaxLength);
      {
        const auto body = take(input, remaining_);
        remaining_ -= static_cast<std::int64_t>(body.size());
        // Reaching zero completes the response, so later input is left unread.
        if (remaining_ == 0) {
          state_ = State::Done;
          status_ = Status::Complete;
        }
        return body;
      }
    case State::ChunkSize:
      consumeChunkSize(input);
      return {};
    case State::ChunkData: {
      const auto body = take(input, remaining_);
      remaining_ -= static_cast<std::int64_t>(body.size());
      if (remaining_ == 0) {
        state_ = State::ChunkDataEnd;
        chunkSawCr_ = false;
      }
      return body;
    }
    case State::ChunkDataEnd:
      consumeChunkDataEnd(input);
      return {};
    case State::Done:
      break;
  }
  return {};
}

// Called when the stream ends; `confirmed` says whether the end was a clean close. Only a
// close-framed body can become complete here; a stream with no bytes at all is NoResponse even
// before the status line is judged.
void HttpResponseParser::finish(bool confirmed) {
  if (status_ != Status::NeedMore) return;
  if (!sawAnything_) {
    fail(Error::NoResponse);
  } else if (rejected_) {
    fail(Error::RejectedStatus);
  } else if (state_ == State::Body && framing_ == Framing::UntilClose) {
    if (!confirmed) return fail(Error::Truncated);
    state_ = State::Done;
    status_ = Status::Complete;
  } else {
    fail(Error::CutShort);
  }
}

// Splits at LF; a line whose LF has not yet arrived is kept in line_ and continued on the next
// call.
void HttpResponseParser::consumeHead(std::string_view& input) {
  while (!input.empty() && state_ == State::Head && status_ == Status::NeedMore) {
    const auto newline = input.find('\n');
    const std::size_t piece = newline == std::string_view::npos ? input.size() : newline + 1;
    // Counted before anything is kept, so an endless head costs at most the limit in memory.
    if (piece > kMaxHeadBytes - headBytes_)
      return fail(rejected_ ? Error::RejectedStatus : Error::HeadTooLarge);
    headBytes_ += piece;
    if (newline == std::string_view::npos) {
      line_.append(input);
      input = {};
      return;
    }
    line_.append(input.substr(0, newline));
    input.remove_prefix(piece);
    // Drops one trailing CR, so both CR LF and a bare LF end a line.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    headLine(line_);
    line_.clear();
  }
}

// The first line is the status line, judged by substring anywhere in it: "HTTP/1.1 500 Error 2002"
// is accepted because it holds "200".
void HttpResponseParser::headLine(std::string_view line) {
  if (!gotStatusLine_) {
    gotStatusLine_ = true;
    statusLine_ = line;
    rejected_ =
        line.find("200") == std::string_view::npos && line.find("302") == std::string_view::npos;
    return;
  }
  // The blank line ends the head; a rejected response fails only here, after its Location header
  // has been read.
  if (line.empty()) return rejected_ ? fail(Error::RejectedStatus) : endOfHead();
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;  // not a header; nothing we rely on
  const auto name = line.substr(0, colon);
  const auto value = trimBlanks(line.substr(colon + 1));
  if (rejected_) {
    // Such a response has no body for us; where it points is all it can tell.
    if (equalsIgnoringCase(name, "location")) location_ = value;
  } else if (equalsIgnoringCase(name, "content-length")) {
    const auto length = parseLength(value);
    // A repeated Content-Length is allowed only with the same value: "10" then "10" passes, "10"
    // then "12" fails.
    if (length < 0 || (contentLength_ >= 0 && contentLength_ != length))
      return fail(Error::BadContentLength);
    contentLength_ = length;
  } else if (equalsIgnoringCase(name, "transfer-encoding")) {
    // Sticky: once any Transfer-Encoding value mentions chunked, later ones cannot undo it.
    chunked_ = chunked_ || containsIgnoringCase(value, "chunked");
  }
}

void HttpResponseParser::endOfHead() {
  // Content-Length wins over chunked coding when both are present; a length of zero completes at
  // once with no body bytes.
  if (contentLength_ >= 0) {
    framing_ = Framing::Length;
    remaining_ = contentLength_;
    state_ = remaining_ == 0 ? State::Done : State::Body;
    if (remaining_ == 0) status_ = Status::Complete;
  } else if (chunked_) {
    framing_ = Framing::Chunked;
    state_ = State::ChunkSize;
  } else {
    framing_ = Framing::UntilClose;
    state_ = State::Body;
  }
}

// A chunk-size line: hexadecimal digits, then optionally blanks and extensions (";name=value"),
// which are skipped, then CR LF (a bare LF is taken too).
void HttpResponseParser::consumeChunkSize(std::string_view& input) {
  while (!input.empty()) {
    const char c = input.front();
    input.remove_prefix(1);
    if (c == '\n') {
      if (!chunkDigits_) return fail(Error::BadChunk);
      remaining_ = static_cast<std::int64_t>(chunkSize_);
      chunkSize_ = 0;
      chunkDigits_ = chunkDigitsEnded_ = chunkSawCr_ = false;
      chunkLineBytes_ = 0;
      if (remaining_ == 0) {
        // The last chunk; trailers that may follow are of no use to us.
        state_ = State::Done;
        status_ = Status::Complete;
      } else {
        state_ = State::ChunkData;
      }
      return;
    }
    // Every byte but the LF counts toward the line limit, and any byte after a CR other than LF
    // fails.
    if (++chunkLineBytes_ > kMaxChunkLineBytes || chunkSawCr_) return fail(Error::BadChunk);
    if (c == '\r') {
      chunkSawCr_ = true;
      continue;
    }
    // After a blank or ';' the rest of the line, hex digits included, is skipped as extension.
    if (chunkDigitsEnded_) continue;
    const int digit = hexDigitValue(c);
    if (digit >= 0) {
      // Checked before the shift: at most (2^63 - 1) >> 4 = 2^59 - 1 before it, so times 16 plus
      // 15 stays within 2^63 - 1.
      if (chunkSize_ > static_cast<std::uint64_t>(kMaxLength) >> 4) return fail(Error::BadChunk);
      chunkSize_ = chunkSize_ * 16 + static_cast<unsigned>(digit);
      chunkDigits_ = true;
    } else if (chunkDigits_ && (c == ';' || c == ' ' || c == '\t')) {
      chunkDigitsEnded_ = true;
    } else {
      return fail(Error::BadChunk);
    }
  }
}

// Each chunk's data must be followed by exactly CR LF or a bare LF before the next size line.
void HttpResponseParser::consumeChunkDataEnd(std::string_view& input) {
  while (!input.empty()) {
    const char c = input.front();
    input.remove_prefix(1);
    if (c == '\n') {
      state_ = State::ChunkSize;
      chunkSawCr_ = false;
      return;
    }
    if (c != '\r' || chunkSawCr_) return fail(Error::BadChunk);
    chunkSawCr_ = true;
  }
}

// The result points into the caller's buffer and is valid only while that buffer is; `limit` is
// never negative here, so the cast keeps its value.
std::string_view HttpResponseParser::take(std::string_view& input, std::int64_t limit) {
  const auto size = static_cast<std::size_t>(
      std::min<std::uint64_t>(input.size(), static_cast<std::uint64_t>(limit)));
  const auto body = input.substr(0, size);
  input.remove_prefix(size);
  bodyBytes_ += static_cast<std::int64_t>(size);
  return body;
}

// Done with Failed makes later next() calls return empty and finish() do nothing, so the first
// error is the one kept.
void HttpResponseParser::fail(Error error) {
  state_ = State::Done;
  status_ = Status::Failed;
  error_ = error;
}

}  // namespace repository
