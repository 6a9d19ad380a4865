/*
 * Tests Log, which appends each message to a named file as one UTF-8 line ending in CRLF.
 * setLogFile sets the target or clears it with an empty name, and writeLog without a target writes
 * nothing. The tests show that a line is written whole or not at all on a full disk. A line is
 * dropped while another open file description holds an exclusive flock, when the path cannot be
 * opened, or when the path is a FIFO. Lone surrogates are written as U+FFFD.
 */
#include "repository/catalogue/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tests/support/fifo.h"
#include "tests/support/full_disk.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using tests::readBytes;

TEST(Log, WritesNothingWithoutAName) {
  tests::TemporaryWorkingDirectory directory;
  Log log;
  log.writeLog(u"lost");
  log.setLogFile(u"output.log");
  log.setLogFile(u"");
  log.writeLog(u"lost too");
  // Neither message nor setting a name alone creates a file.
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST(Log, AppendsEachMessageAsOneUtf8LineEndedByCrLf) {
  const struct {
    Text message;
    std::string bytes;
  } cases[] = {
      {u"", "\r\n"},
      {u"é", "\xC3\xA9\r\n"},
      {u"value: a\r\nb", "value: a\r\nb\r\n"},
      {u"count -12", "count -12\r\n"},
      {u"\U0001F600", "\xF0\x9F\x98\x80\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    tests::TemporaryWorkingDirectory directory;
    tests::writeBytes("output.log", "earlier run\r\n");
    Log log;
    log.setLogFile(u"output.log");
    log.writeLog(c.message);
    EXPECT_EQ(readBytes("output.log"), "earlier run\r\n" + c.bytes);
  }
}

TEST(Log, WritesALoneSurrogateAsTheReplacementCharacter) {
  const struct {
    Text message;
    std::string bytes;
  } cases[] = {
      {Text(1, u'\xD800'), "\xEF\xBF\xBD\r\n"},
      {u"a" + Text(1, u'\xDC00') + u"z", "a\xEF\xBF\xBDz\r\n"},
      {Text(u"\xDC00\xD800", 2), "\xEF\xBF\xBD\xEF\xBF\xBD\r\n"},  // a pair the wrong way round
      {u"end " + Text(1, u'\xD83D'), "end \xEF\xBF\xBD\r\n"},
      {u"\U0001F600", "\xF0\x9F\x98\x80\r\n"},  // a pair stays one character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    tests::TemporaryWorkingDirectory directory;
    Log log;
    log.setLogFile(u"output.log");
    log.writeLog(c.message);
    EXPECT_EQ(readBytes("output.log"), c.bytes);
  }
}

TEST(Log, WritesALineWholeOrNotAtAllOnAFullDisk) {
  tests::TemporaryWorkingDirectory directory;
  const std::string earlier = "earlier run\r\n";
  const std::string fits = "fits: 0123456789\r\n";
  tests::writeBytes("output.log", earlier);
  // Room for one more line and then two bytes: the second line begins to be written, the empty
  // third one fits exactly.
  const auto room = static_cast<std::int64_t>(earlier.size() + fits.size() + 2);
  EXPECT_TRUE(tests::runWithFullDisk(room, [] {
    Log log;
    log.setLogFile(u"output.log");
    log.writeLog(u"fits: 0123456789");
    log.writeLog(u"does not fit");
    log.writeLog(u"");
    log.writeLog(u"no room left");
  }));
  EXPECT_EQ(readBytes("output.log"), earlier + fits + "\r\n");
}

TEST(Log, CreatesTheFileWithoutAByteOrderMark) {
  tests::TemporaryWorkingDirectory directory;
  Log log;
  log.setLogFile(u"output.log");
  log.writeLog(u"é");
  log.writeLog(u"second");
  // The file starts directly with the bytes of é.
  EXPECT_EQ(readBytes("output.log"), "\xC3\xA9\r\nsecond\r\n");
}

TEST(Log, DropsMessagesWhileAnotherOpenerHoldsTheFile) {
  tests::TemporaryWorkingDirectory directory;
  Log log;
  log.setLogFile(u"output.log");
  log.writeLog(u"before");
  // An open file description of its own, as another process would have.
  const int holder = ::open("output.log", O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  log.writeLog(u"while held");
  ::close(holder);
  log.writeLog(u"after");
  // The held line is dropped, not held back: it never appears after the lock is released.
  EXPECT_EQ(readBytes("output.log"), "before\r\nafter\r\n");
}

TEST(Log, GoesOnWhenTheFileCannotBeOpened) {
  tests::TemporaryWorkingDirectory directory;
  Log log;
  // A missing parent directory is not created.
  log.setLogFile(u"missing/output.log");
  log.writeLog(u"lost");
  std::filesystem::create_directory("output.log");
  log.setLogFile(u"output.log");
  log.writeLog(u"lost");
  // A directory in the log's place stays a directory.
  EXPECT_TRUE(std::filesystem::is_directory("output.log"));
  EXPECT_FALSE(std::filesystem::exists("missing"));
}

// A FIFO in the log's place takes no line: one longer than its buffer would wait for a reader
// for ever.
TEST(Log, WritesNothingIntoAFifo) {
  tests::TemporaryWorkingDirectory directory;
  const tests::Fifo fifo("output.log");
  ASSERT_TRUE(fifo.made());
  Log log;
  log.setLogFile(u"output.log");
  const auto start = std::chrono::steady_clock::now();
  log.writeLog(Text(100 * 1024, u'x'));
  log.writeLog(u"short");
  // Both writes together must return within a second instead of blocking.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace repository
