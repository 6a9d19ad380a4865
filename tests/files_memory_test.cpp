// Reading when memory cannot be had: this test program's operator new refuses, while a test asks
// it to, anything larger than a given size, as a process whose memory is exhausted would.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "repository/platform/files.h"
#include "repository/platform/image.h"
#include "repository/view/thumbnails.h"
#include "repository/working_directory.h"
#include "tests/fakes/recording_gui.h"
#include "tests/support/bitmap.h"
#include "tests/support/scripted_server.h"
#include "tests/support/short_waits.h"
#include "tests/support/watched_allocations.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using tests::bitmap;
using tests::writeBytes;

using tests::MemoryShortage;

constexpr std::size_t kShortage = 1 << 20;

TEST(ReadingWithoutMemory, AFileThatCannotBeHeldIsThatFilesFailure) {
  tests::TemporaryWorkingDirectory directory;
  // Too large to be held at all; and small enough to be held as bytes, but not as one line of
  // UTF-16 text.
  writeBytes("large", std::string(4 * kShortage, 'x'));
  writeBytes("long line", std::string(kShortage * 3 / 4, 'x'));
  writeBytes("picture.bmp", bitmap(600, 600));  // larger than the shortage allows
  const ImageLoader loader;
  const struct {
    const char* name;
    bool (*read)(const ImageLoader&);
  } cases[] = {
      {"readFile", [](const ImageLoader&) { return readFile(u"large", kAnyFileSize).has_value(); }},
      {"readLines of a large file",
       [](const ImageLoader&) { return readLines(u"large", kAnyFileSize).has_value(); }},
      {"readLines of a long line",
       [](const ImageLoader&) { return readLines(u"long line", kAnyFileSize).has_value(); }},
      {"loadFile",
       [](const ImageLoader& l) { return l.loadFile(u"picture.bmp", kAnyFileSize).has_value(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      MemoryShortage shortage(kShortage);
      EXPECT_FALSE(c.read(loader));
    }
    EXPECT_TRUE(c.read(loader));
  }
}

TEST(ReadingWithoutMemory, AThumbnailThatCannotBeHeldIsNotShown) {
  tests::TemporaryWorkingDirectory directory;
  Log log;
  log.setLogFile(u"output.log");
  tests::RecordingGui gui;
  gui.gadgets = {3};
  ImageLoader loader;
  HttpOptions http = tests::kShortWaits;
  Thumbnails thumbnails(gui, log, loader, http);
  thumbnails.registerThumbGadget(3);
  tests::RefusingPort refusing;
  const Text url = u"http://127.0.0.1:" + toText(refusing.port()) + u"/t/large.bmp";
  const Text file = getThumbnailFile(url);
  std::filesystem::create_directories(nativePath(file.substr(0, file.rfind(u'/'))));
  writeBytes(nativePath(file), bitmap(600, 600));
  {
    MemoryShortage shortage(kShortage);
    thumbnails.displayThumbnail(url);
  }
  EXPECT_TRUE(gui.pictures.empty());
  thumbnails.displayThumbnail(url);
  EXPECT_EQ(gui.pictures.size(), 1u);
  const std::string entry = "repository::displayThumbnail(" + toUtf8(url) + ")";
  EXPECT_EQ(
      tests::readLogLines(),
      (std::vector<std::string>{"repository::registerThumbGadget(3)", entry, entry,
                                "repository::displayThumbnail - display image #1 on gadget 3"}));
}

}  // namespace
}  // namespace repository
