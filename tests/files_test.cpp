#include "repository/platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>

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
  EXPECT_TRUE(createDirectory(u"folder"));
  EXPECT_FALSE(createDirectory(u"folder"));
  EXPECT_FALSE(createDirectory(u"no/such/parent"));
  EXPECT_EQ(fileSize(u"folder"), kFileIsDirectory);
  EXPECT_FALSE(lastWriteTime(u"missing"));
  EXPECT_TRUE(lastWriteTime(u"five"));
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
    const auto lines = readLines(u"list");
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, c.lines);
  }
  EXPECT_FALSE(readLines(u"missing"));
}

TEST(Files, ReplacesWholeFilesWithoutLeavingTemporaries) {
  tests::TemporaryWorkingDirectory directory;
  writeBytes("target", "old content that is longer");
  EXPECT_TRUE(replaceFile(u"target", "new"));
  EXPECT_EQ(readBytes("target"), "new");
  EXPECT_FALSE(replaceFile(u"missing/target", "x"));
  std::filesystem::create_directory("folder");
  EXPECT_FALSE(replaceFile(u"folder", "x"));
  EXPECT_EQ(fileSize(u"folder"), kFileIsDirectory);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "target"}));
}

}  // namespace
}  // namespace repository
