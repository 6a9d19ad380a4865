/*
 * Tests an incremental HTTP response parser by feeding it byte strings and checking its final
 * status, its error and the body bytes it hands back. The `parse` helper drives the parser: it
 * calls `next` while the status is NeedMore, collects each returned slice, and then reports the
 * peer's close through `finish` when asked. The table cases run at three piece sizes, so the
 * result must not depend on where the input is split. Separate tests cover a close without
 * close_notify, the head of a refused answer, the 64 KiB head limit, and bytes left after a
 * complete body.
 */
#include "repository/platform/http_response.h"

#include <gtest/gtest.h>

#include <string>

namespace repository {
namespace {

using Status = HttpResponseParser::Status;
using Error = HttpResponseParser::Error;

// What one run ends with: the parser's status and error, and every body byte `next` returned,
// including bytes returned before a failure.
struct Outcome {
  Status status;
  Error error;
  std::string body;
};

// Feeds `bytes` in pieces of `pieceSize`, then the peer's close when `closed` (a TLS close without
// close_notify unless `confirmed`).
Outcome parse(const std::string& bytes, std::size_t pieceSize, bool closed, bool confirmed = true) {
  // A fresh parser for each run, because the tests treat its state as one response that is never
  // reset.
  HttpResponseParser parser;
  std::string body;
  // The outer loop stops offering pieces once the status leaves NeedMore, so bytes past a complete
  // or failed response are never passed in.
  for (std::size_t at = 0; at < bytes.size() && parser.status() == Status::NeedMore;
       at += pieceSize) {
    // `substr` clamps to the end of the string, so a piece size larger than the string delivers
    // all of it in one call.
    std::string_view input = std::string_view(bytes).substr(at, pieceSize);
    // `next` takes the view by reference and consumes from its front, so it may return before
    // using the whole piece. It is called again until the piece is used up or parsing ends.
    while (!input.empty() && parser.status() == Status::NeedMore)
      body += parser.next(input);
  }
  // Without `finish`, a body that runs until the close stays NeedMore, as in the "until close,
  // still open" case.
  if (closed) parser.finish(confirmed);
  // The parser's own count of body bytes must equal what it returned, and this is checked on every
  // run, failures included.
  EXPECT_EQ(parser.bodyBytes(), static_cast<std::int64_t>(body.size()));
  return {parser.status(), parser.error(), body};
}

const std::string kOk = "HTTP/1.1 200 OK\r\n";
// The head ends with this blank line, so chunk size lines follow directly.
const std::string kChunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";

TEST(HttpResponse, FramesTheBodyAndJudgesTheResponseInAnyPieces) {
  // `body` is what was returned before the parser stopped. For example, "abc" comes back before
  // the fourth data byte fails the "chunk data longer than announced" case.
  const struct {
    const char* name;
    std::string bytes;
    bool closed;  // the peer closes after the bytes
    Status status;
    Error error;
    std::string body;
  } cases[] = {
      {"content-length", kOk + "Content-Length: 5\r\n\r\nhello", false, Status::Complete,
       Error::None, "hello"},
      {"only the announced length is body", kOk + "content-length: 5\r\n\r\n12345678", false,
       Status::Complete, Error::None, "12345"},
      {"length zero", kOk + "Content-Length: 0\r\n\r\n", false, Status::Complete, Error::None, ""},
      {"blanks around the length", kOk + "CONTENT-LENGTH:\t 2 \r\n\r\nhi", false, Status::Complete,
       Error::None, "hi"},
      {"the same length twice", kOk + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nhi", false,
       Status::Complete, Error::None, "hi"},
      {"302 is accepted, Location ignored",
       "HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\nContent-Length: 10\r\n\r\n0123456789",
       false, Status::Complete, Error::None, "0123456789"},
      {"200 anywhere in the status line", "HTTP/1.1 404 Not Found (200)\r\n\r\nx", true,
       Status::Complete, Error::None, "x"},
      {"bare LF line ends", "HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", false, Status::Complete,
       Error::None, "hi"},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnot", false, Status::Failed,
       Error::RejectedStatus, ""},
      {"garbage status line", "garbage\r\n\r\n", false, Status::Failed, Error::RejectedStatus, ""},
      {"empty status line", "\r\nHTTP/1.1 200 OK\r\n\r\n", false, Status::Failed,
       Error::RejectedStatus, ""},

      {"chunked 3 + 2", kChunked + "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", false, Status::Complete,
       Error::None, "abcde"},
      {"chunked, names and values in any case",
       kOk + "TRANSFER-ENCODING: gzip, Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", false,
       Status::Complete, Error::None, "abc"},
      {"hex sizes, extensions, blanks, trailers",
       kChunked + "A;name=\"v\"\r\n0123456789\r\n02 ; x\r\nAB\r\n0\r\nTrailer: 1\r\n\r\n", false,
       Status::Complete, Error::None, "0123456789AB"},
      {"content-length wins over chunked",
       kOk + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n",
       false, Status::Complete, Error::None, "3\r\nab"},
      {"empty chunked body", kChunked + "0\r\n\r\n", false, Status::Complete, Error::None, ""},

      {"until close", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nall of it", true, Status::Complete,
       Error::None, "all of it"},
      {"until close, still open", "HTTP/1.0 200 OK\r\n\r\nsome", false, Status::NeedMore,
       Error::None, "some"},
      {"length cut short", kOk + "Content-Length: 5\r\n\r\nabc", true, Status::Failed,
       Error::CutShort, "abc"},
      {"chunk cut short", kChunked + "5\r\nabc", true, Status::Failed, Error::CutShort, "abc"},
      {"last chunk missing", kChunked + "3\r\nabc\r\n", true, Status::Failed, Error::CutShort,
       "abc"},
      {"head cut short", kOk + "Content-Length: 5\r\n", true, Status::Failed, Error::CutShort, ""},
      {"nothing at all", "", true, Status::Failed, Error::NoResponse, ""},

      {"negative length", kOk + "Content-Length: -1\r\n\r\n", false, Status::Failed,
       Error::BadContentLength, ""},
      {"length above 2^63 - 1", kOk + "Content-Length: 9223372036854775808\r\n\r\n", false,
       Status::Failed, Error::BadContentLength, ""},
      {"length of twenty digits", kOk + "Content-Length: 99999999999999999999\r\n\r\n", false,
       Status::Failed, Error::BadContentLength, ""},
      {"length not a number", kOk + "Content-Length: 5x\r\n\r\nhello", false, Status::Failed,
       Error::BadContentLength, ""},
      {"empty length", kOk + "Content-Length:\r\n\r\n", false, Status::Failed,
       Error::BadContentLength, ""},
      {"two different lengths", kOk + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc", false,
       Status::Failed, Error::BadContentLength, ""},
      {"largest length", kOk + "Content-Length: 9223372036854775807\r\n\r\nab", false,
       Status::NeedMore, Error::None, "ab"},

      {"chunk size not hex", kChunked + "zz\r\n", false, Status::Failed, Error::BadChunk, ""},
      {"chunk size missing", kChunked + "\r\nabc", false, Status::Failed, Error::BadChunk, ""},
      {"chunk size before extension missing", kChunked + ";x\r\n", false, Status::Failed,
       Error::BadChunk, ""},
      {"chunk size of 2^63", kChunked + "8000000000000000\r\n", false, Status::Failed,
       Error::BadChunk, ""},
      {"chunk size of 17 hex digits", kChunked + "10000000000000000\r\n", false, Status::Failed,
       Error::BadChunk, ""},
      {"largest chunk size", kChunked + "7FFFFFFFFFFFFFFF\r\nab", false, Status::NeedMore,
       Error::None, "ab"},
      {"chunk data longer than announced", kChunked + "3\r\nabcd\r\n0\r\n\r\n", false,
       Status::Failed, Error::BadChunk, "abc"},
      {"CR inside a size line", kChunked + "3\rx\r\nabc", false, Status::Failed, Error::BadChunk,
       ""},
  };
  // Each case runs three times, at the piece sizes chosen below.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Three piece sizes: whole, which is size + 1 and clamped; one byte, which splits every CRLF
    // and header across calls; and seven bytes, which cut at uneven places.
    for (const std::size_t pieceSize : {c.bytes.size() + 1, std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(pieceSize);
      const auto outcome = parse(c.bytes, pieceSize, c.closed);
      EXPECT_EQ(outcome.status, c.status);
      EXPECT_EQ(outcome.error, c.error);
      EXPECT_EQ(outcome.body, c.body);
    }
  }
}

// Anyone on the way can end a TLS connection without close_notify: such a close ends no body.
TEST(HttpResponse, TakesACloseWithoutCloseNotifyAsTheEndOfNothing) {
  // Only a body framed until the close changes outcome here; length and chunked framing keep the
  // outcome they have with a confirmed close.
  const struct {
    const char* name;
    std::string bytes;
    Status status;
    Error error;
  } cases[] = {
      {"until close", "HTTP/1.0 200 OK\r\n\r\nall of it", Status::Failed, Error::Truncated},
      {"length complete", kOk + "Content-Length: 2\r\n\r\nhi", Status::Complete, Error::None},
      {"length cut short", kOk + "Content-Length: 5\r\n\r\nabc", Status::Failed, Error::CutShort},
      {"chunked cut short", kChunked + "3\r\nabc\r\n", Status::Failed, Error::CutShort},
      {"nothing at all", "", Status::Failed, Error::NoResponse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Pieces of three bytes, then a close with `confirmed` false.
    const auto outcome = parse(c.bytes, 3, true, false);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.error, c.error);
  }
}

// A refused answer has no body for the client, but its head is read to the end for the address
// it points to, so that a maintainer can be told.
TEST(HttpResponse, ReadsTheHeadOfARefusedAnswerForItsLocationOnly) {
  // The invalid Content-Length "x" would give BadContentLength on a 200. Here the refusal wins,
  // and the Location value keeps no blanks around it.
  const std::string moved =
      "HTTP/1.1 301 Moved Permanently\r\nContent-Length: x\r\nLocation:  https://elsewhere/ "
      "\r\n\r\nbody";
  for (const std::size_t pieceSize : {moved.size(), std::size_t{1}}) {
    HttpResponseParser parser;
    std::string body;
    // The same feeding loop as `parse`, without `finish`, because the head ends within the bytes.
    for (std::size_t at = 0; at < moved.size() && parser.status() == Status::NeedMore;
         at += pieceSize) {
      std::string_view input = std::string_view(moved).substr(at, pieceSize);
      while (!input.empty() && parser.status() == Status::NeedMore)
        body += parser.next(input);
    }
    // `rejected()` holds, the error is RejectedStatus, and no byte of "body" comes back.
    EXPECT_TRUE(parser.rejected());
    EXPECT_EQ(parser.error(), Error::RejectedStatus);
    EXPECT_EQ(parser.location(), "https://elsewhere/");
    EXPECT_EQ(body, "");
  }
  // However its head ends, by the close or past the limit, the answer stays refused.
  EXPECT_EQ(parse("HTTP/1.1 404 Not Found\r\nX: y", 4, true).error, Error::RejectedStatus);
  // About 70,000 bytes after the status line pass kMaxHeadBytes, yet the error stays
  // RejectedStatus, not HeadTooLarge.
  EXPECT_EQ(parse("HTTP/1.1 404 Not Found\r\n" + std::string(70'000, 'x'), 4096, false).error,
            Error::RejectedStatus);
}

TEST(HttpResponse, RefusesAHeadLongerThan64KiB) {
  // The limit counts the whole head, from the status line up to and including the blank line.
  const std::size_t limit = HttpResponseParser::kMaxHeadBytes;
  ASSERT_EQ(limit, 65536u);
  const std::string start = kOk + "Content-Length: 2\r\nX-Filler: ";
  const std::string end = "\r\n\r\n";
  // The filler is sized so that start + filler + end is exactly `limit` bytes, so this head just
  // fits and the two body bytes follow.
  const std::string fits = start + std::string(limit - start.size() - end.size(), 'f') + end;
  EXPECT_EQ(parse(fits + "ok", 1000, false).body, "ok");

  // One filler byte more puts the head one byte over, so the result is HeadTooLarge with no body,
  // whether the head arrives whole or in 1000-byte pieces.
  const std::string over = start + std::string(limit - start.size() - end.size() + 1, 'f') + end;
  for (const std::size_t pieceSize : {over.size(), std::size_t{1000}}) {
    const auto outcome = parse(over + "ok", pieceSize, false);
    EXPECT_EQ(outcome.error, Error::HeadTooLarge);
    EXPECT_EQ(outcome.body, "");
  }
  // An endless head of short lines, and one endless line, fail alike.
  std::string lines = kOk;
  // Lines are appended until the text is longer than the limit, and no blank line ever ends the
  // head.
  while (lines.size() <= limit)
    lines += "X: y\r\n";
  EXPECT_EQ(parse(lines, 4096, false).error, Error::HeadTooLarge);
  // A single line of 65536 bytes with no line end at all.
  EXPECT_EQ(parse(kOk + std::string(limit, 'x'), 4096, false).error, Error::HeadTooLarge);
}

TEST(HttpResponse, LeavesTheBytesAfterACompleteBodyUnread) {
  HttpResponseParser parser;
  // A view, so `next` can shrink it and the test can see what is left unread.
  std::string_view input = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhiEXTRA";
  std::string body;
  while (!input.empty() && parser.status() == Status::NeedMore)
    body += parser.next(input);
  EXPECT_EQ(body, "hi");
  // Only the two announced body bytes are consumed, and "EXTRA" stays in the input for its caller.
  EXPECT_EQ(input, "EXTRA");
  EXPECT_EQ(parser.statusLine(), "HTTP/1.1 200 OK");
  // The announced length and the chosen framing stay readable after the body is complete.
  EXPECT_EQ(parser.contentLength(), 2);
  EXPECT_EQ(parser.framing(), HttpResponseParser::Framing::Length);
}

}  // namespace
}  // namespace repository
