#include "repository/view/thumbnails.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "repository/working_directory.h"
#include "tests/fakes/recording_gui.h"
#include "tests/support/catalogue_harness.h"
#include "tests/support/scripted_server.h"

namespace repository {
namespace {

using tests::Reply;
using tests::ScriptedServer;
using Lines = std::vector<std::string>;

// An uncompressed 24-bit bitmap of one colour.
std::string bitmap(int width, int height) {
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const int pixelBytes = rowBytes * height;
  std::string file(54 + static_cast<std::size_t>(pixelBytes), '\0');
  auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      file[at + i] = static_cast<char>(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  for (std::size_t i = 54; i < file.size(); ++i)
    file[i] = '\x60';
  return file;
}

struct ThumbnailHarness {
  ThumbnailHarness() {
    std::filesystem::create_directories("repositories/thumbnails");
    log.setLogFile(u"output.log");
    loader.registerDecoder(pngDecoder());
    loader.registerDecoder(jpegDecoder());
    gui.gadgets = {0, 3};
  }
  Lines logLines() const { return tests::readLogLines(); }

  tests::TemporaryWorkingDirectory directory;
  Log log;
  ImageLoader loader;
  HttpOptions http = tests::kShortWaits;
  tests::RecordingGui gui;
  Thumbnails thumbnails{gui, log, loader, http};
};

TEST(Thumbnails, NamesFilesAfterTheDigestAndTheExtensionPart) {
  const struct {
    Text url;
    Text file;
  } cases[] = {
      {u"", u""},
      {u"abc", u"repositories/thumbnails/ce/ce1473cf80c6b3fda8e3dfc006adc315."},
      {u"pics/1.png", u"repositories/thumbnails/12/129386e8e59c314e7bf3127c01033366.png"},
      {u"pics/1.jpg?w=200",
       u"repositories/thumbnails/c5/c59d777ce0d76e9886eb0f6d168821ac.jpg?w=200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.url));
    EXPECT_EQ(getThumbnailFile(c.url), c.file);
  }

  const struct {
    Text url;
    Text extension;
  } extensions[] = {
      {u"http://x/archive.tar.gz", u"gz"},
      {u"http://x/pics/.png", u""},
      {u"http://x/a.b/c", u""},
      {u"http://x/a.png x", u""},
      {u"c:\\pics\\a.bmp", u"bmp"},
      {u"c:\\pics\\.bmp", u""},
      {u".png", u""},
      {u"http://x/a.png\"b.c", u"c"},
      {u"http://x/a.png\"q", u"png"},
      {u"http://x/name.", u""},
  };
  for (const auto& c : extensions) {
    SCOPED_TRACE(toUtf8(c.url));
    EXPECT_EQ(thumbnailExtension(c.url), c.extension);
  }
}

TEST(Thumbnails, FetchesScalesAndShowsAPictureOncePerRun) {
  ThumbnailHarness h;
  ScriptedServer server(Reply::ok(bitmap(200, 150)));
  const Text url = server.url("/t/1.bmp");
  EXPECT_EQ(h.thumbnails.registerThumbGadget(3), 3);
  h.thumbnails.displayThumbnail(url);
  h.thumbnails.displayThumbnail(url);

  EXPECT_EQ(server.requests().size(), 1u);
  const std::string entry = "repository::displayThumbnail(" + toUtf8(url) + ")";
  const std::string shown = "repository::displayThumbnail - display image #1 on gadget 3";
  EXPECT_EQ(h.logLines(),
            (Lines{"repository::registerThumbGadget(3)", entry, shown, entry, shown}));
  ASSERT_TRUE(h.gui.pictures.contains(3));
  EXPECT_EQ(h.gui.pictures[3].width, 180);
  EXPECT_EQ(h.gui.pictures[3].height, 135);
  const Text file = getThumbnailFile(url);
  EXPECT_TRUE(std::filesystem::is_directory(toUtf8(file.substr(0, 26))));
  EXPECT_EQ(tests::readBytes(toUtf8(file)), bitmap(200, 150));
  EXPECT_EQ(h.thumbnails.thumbnailCache().at(file), 1);
}

TEST(Thumbnails, ShowsNothingForWhatIsNoPictureAndTriesAgainNextTime) {
  const struct {
    const char* name;
    Reply reply;
    bool cached;  // an entry 0 is made
  } cases[] = {
      {"an empty body", Reply::ok(""), false},
      {"an error page sent with 200", Reply::ok("<html>Not Found</html>"), true},
      {"a failed download", Reply::withStatus("HTTP/1.1 404 Not Found", "x"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThumbnailHarness h;
    ScriptedServer server(c.reply);
    const Text url = server.url("/t/2.png");
    h.thumbnails.registerThumbGadget(3);
    h.gui.calls.clear();
    h.thumbnails.displayThumbnail(url);
    h.thumbnails.displayThumbnail(url);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(h.gui.calls.empty());
    const std::string entry = "repository::displayThumbnail(" + toUtf8(url) + ")";
    EXPECT_EQ(h.logLines(), (Lines{"repository::registerThumbGadget(3)", entry, entry}));
    const Text file = getThumbnailFile(url);
    EXPECT_EQ(h.thumbnails.thumbnailCache().contains(file), c.cached);
    if (c.cached) {
      EXPECT_EQ(h.thumbnails.thumbnailCache().at(file), 0);
    }
  }
}

TEST(Thumbnails, ShowsTheFileOfAnEarlierRunWhenTheDownloadFails) {
  ThumbnailHarness h;
  tests::RefusingPort refusing;
  const Text url = u"http://127.0.0.1:" + toText(refusing.port()) + u"/t/3.png";
  const Text file = getThumbnailFile(url);
  std::filesystem::create_directories(toUtf8(file.substr(0, 26)));
  tests::writeBytes(toUtf8(file), tests::readBytes(TEST_DATA_DIR "/images/png-rgba.png"));
  h.thumbnails.registerThumbGadget(3);
  h.thumbnails.displayThumbnail(url);
  EXPECT_EQ(h.gui.calls, std::vector<std::string>{"setPicture(3)"});
  EXPECT_TRUE(h.gui.pictures[3].has_alpha);
}

TEST(Thumbnails, LoadsAndCachesWithoutAnImageViewButShowsNothing) {
  for (const int gadget : {7, 0}) {  // none under 7; 0 exists but never serves as image view
    SCOPED_TRACE(gadget);
    ThumbnailHarness h;
    ScriptedServer server(Reply::ok(bitmap(10, 10)));
    const Text url = server.url("/t/4.bmp");
    EXPECT_EQ(h.thumbnails.registerThumbGadget(gadget), 0);
    h.thumbnails.displayThumbnail(url);
    h.thumbnails.displayThumbnail(url);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(h.gui.calls.empty());
    const std::string entry = "repository::displayThumbnail(" + toUtf8(url) + ")";
    EXPECT_EQ(
        h.logLines(),
        (Lines{"repository::registerThumbGadget(" + std::to_string(gadget) + ")", entry, entry}));
    EXPECT_EQ(h.thumbnails.thumbnailCache().at(getThumbnailFile(url)), 1);
  }
}

TEST(Thumbnails, ReportsAnEmptyUrl) {
  ThumbnailHarness h;
  h.thumbnails.displayThumbnail(u"");
  EXPECT_EQ(h.logLines(),
            (Lines{"repository::displayThumbnail()",
                   "repository::displayThumbnail - ERROR: thumbnail url not defined"}));
  EXPECT_TRUE(h.thumbnails.thumbnailCache().empty());
}

}  // namespace
}  // namespace repository
