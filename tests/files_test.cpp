/*
 * Tests the file functions against real files in a fresh temporary working directory, so that
 * relative names such as "five" stay inside it. They cover the size results and their values for
 * missing files and directories, and the refusal of anything but a regular file without blocking.
 * They also cover line splitting at every kind of line end, the byte limits on whole-file and line
 * reads, and file replacement.
 */
#include "repository/platform/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "repository/platform/file_buffer.h"
#include "tests/support/fifo.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using tests::readBytes;
using tests::writeBytes;

TEST(Files, TellsMissingFilesAndDirectoriesApart) {
  tests::TemporaryWorkingDirectory directory;
  writeBytes("five", "12345");
  writeBytes("empty", "");
  EXPECT_EQ(fileSize(u"five"), 5);
  EXPECT_EQ(fileSize(u"empty"), 0);
  EXPECT_EQ(fileSize(u"missing"), kFileMissing);
  // Creating a directory succeeds only once, and fails when a parent is missing.
  EXPECT_TRUE(createDirectory(u"folder"));
  EXPECT_FALSE(createDirectory(u"folder"));
  EXPECT_FALSE(createDirectory(u"no/such/parent"));
  EXPECT_EQ(fileSize(u"folder"), kFileIsDirectory);
  EXPECT_FALSE(lastWriteTime(u"missing"));
  EXPECT_TRUE(lastWriteTime(u"five"));
}

// A FIFO, or a link to one, in a file's place is that file's failure, at once: opening it to
// read would wait for a writer for ever.
TEST(Files, TakesAnythingButARegularFileAsItsFailureAtOnce) {
  tests::TemporaryWorkingDirectory directory;
  const tests::Fifo fifo("fifo");
  ASSERT_TRUE(fifo.made());
  std::filesystem::create_symlink("fifo", "link");
  std::filesystem::create_directory("folder");
  // A directory and a character device are refused as well as the FIFO and a link to it; each path
  // goes through all three readers.
  for (const char16_t* path : {u"fifo", u"link", u"folder", u"/dev/null"}) {
    SCOPED_TRACE(toUtf8(path));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(readFile(path, kAnyFileSize));
    EXPECT_FALSE(readLines(path, kAnyFileSize));
    FileBuffer buffer;
    EXPECT_EQ(buffer.read(path, 1 << 20), FileBuffer::Status::CannotOpen);
    // A reader that opened the FIFO would block, so a second is ample for four refusals.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

TEST(Files, SplitsLinesAtEveryKindOfLineEnd) {
  const struct {
    std::string bytes;
    std::vector<Text> lines;
  } cases[] = {
      {"", {}},
      {"a", {u"a"}},
      {"a\r\n", {u"a"}},
      {"a\n", {u"a"}},
      {"a\r", {u"a"}},
      {"\r\n", {u""}},
      {"a\r\nb", {u"a", u"b"}},
      {"a\n\nb", {u"a", u"", u"b"}},
      {"a\r\rb\r\n", {u"a", u"", u"b"}},
      {"\n\r", {u"", u""}},
      {" a\t \r\n", {u" a\t "}},
      {"\xEF\xBB\xBFurl", {u"\xFEFFurl"}},
      {"caf\xC3\xA9", {u"café"}},
  };
  tests::TemporaryWorkingDirectory directory;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    writeBytes("list", c.bytes);
    const auto lines = readLines(u"list", kAnyFileSize);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, c.lines);
  }
  // A missing file gives no value, unlike an empty file, which gives no lines.
  EXPECT_FALSE(readLines(u"missing", kAnyFileSize));
}

// A file of that size that takes no room on the disk: a hole.
void writeHole(const char* path, std::int64_t size) {
  writeBytes(path, "");
  // Extending an empty file with truncate makes it `size` bytes long, mostly unallocated.
  ASSERT_EQ(::truncate(path, size), 0);
}

TEST(Files, ReadsAWholeFileOnlyWithinItsLimit) {
  tests::TemporaryWorkingDirectory directory;
  writeBytes("five", "12345");
  writeBytes("empty", "");
  // 30 GiB, that is 32,212,254,720 bytes, far over any limit used below.
  writeHole("huge", std::int64_t{30} << 30);
  std::filesystem::create_directory("folder");
  // Asserted so that the case below really meets a file whose stated size is 0.
  ASSERT_EQ(std::filesystem::file_size("/proc/self/status"), 0u);
  const struct {
    const char* path;
    std::int64_t limit;
    std::optional<std::string> content;
  } cases[] = {
      {"five", 6, "12345"},
      {"five", 5, "12345"},
      {"five", 4, std::nullopt},
      {"empty", 0, ""},
      {"huge", 32 << 20, std::nullopt},  // refused by its size, not by a failed allocation
      {"folder", kAnyFileSize, std::nullopt},
      {"missing", kAnyFileSize, std::nullopt},
      // It states a size of 0 and then delivers more, as a file that grows while it is read.
      {"/proc/self/status", kAnyFileSize, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " within " + std::to_string(c.limit));
    EXPECT_EQ(readFile(fromLatin1(c.path), c.limit), c.content);
  }
}

TEST(Files, ReadsTheLinesOfAFileOnlyWithinItsLimit) {
  tests::TemporaryWorkingDirectory directory;
  writeBytes("list", "a\r\nb\r\n");
  // "a\r\nb\r\n" is six bytes, so the limit counts bytes, not lines: 6 reads it and 5 refuses it.
  EXPECT_EQ(readLines(u"list", 6), (std::vector<Text>{u"a", u"b"}));
  EXPECT_FALSE(readLines(u"list", 5));
  writeHole("huge", std::int64_t{30} << 30);
  EXPECT_FALSE(readLines(u"huge", 1 << 20));
}

TEST(Files, ReplacesWholeFilesWithoutLeavingTemporaries) {
  tests::TemporaryWorkingDirectory directory;
  writeBytes("target", "old content that is longer");
  // The shorter content leaves nothing of the longer one behind.
  EXPECT_TRUE(replaceFile(u"target", "new"));
  EXPECT_EQ(readBytes("target"), "new");
  EXPECT_FALSE(replaceFile(u"missing/target", "x"));
  std::filesystem::create_directory("folder");
  EXPECT_FALSE(replaceFile(u"folder", "x"));
  // A failed replacement leaves the directory in place.
  EXPECT_EQ(fileSize(u"folder"), kFileIsDirectory);
  // Lists the directory after successful and failed replacements alike, so that any file left next
  // to the target would show.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "target"}));
}

}  // namespace
}  // namespace repository
