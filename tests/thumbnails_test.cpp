/*
 * Tests the thumbnail view against local scripted HTTP and HTTPS servers. The tests cover cache
 * file naming from a URL digest and extension part, and a single download per URL when the picture
 * decodes, with a retry on the next call when it does not. They also cover falling back to a file
 * left by an earlier run when the download fails, the body and file size limits, the total
 * deadline, and the exact log lines each call writes. Each test runs in its own temporary working
 * directory through ThumbnailHarness, whose Thumbnails object uses the harness's recording GUI,
 * log, image loader and HTTP options.
 */
#include "repository/view/thumbnails.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "repository/repository.h"
#include "repository/working_directory.h"
#include "tests/fakes/recording_gui.h"
#include "tests/support/bitmap.h"
#include "tests/support/catalogue_harness.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_pki.h"

namespace repository {
namespace {

using namespace std::chrono_literals;
using tests::bitmap;
using tests::Reply;
using tests::ScriptedServer;
using Lines = std::vector<std::string>;

// Members are built in order: the temporary directory first, so the log file and thumbnail folder
// land inside it, and thumbnails last, after everything it is given. A later assignment to http,
// as in the TLS test, still reaches thumbnails.
struct ThumbnailHarness {
  ThumbnailHarness() {
    std::filesystem::create_directories("repositories/thumbnails");
    log.setLogFile(u"output.log");
    loader.registerDecoder(pngDecoder());
    loader.registerDecoder(jpegDecoder());
    // Gadgets 0 and 3 exist; most tests register 3 as the image view.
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

// The file path is the thumbnail folder, then a subfolder named after the digest's first two
// characters, then the digest, a full stop and the extension part, which keeps a query such as
// ?w=200. An empty URL gives an empty path.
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

  // From these cases, the extension part follows the last full stop. It is empty when that stop
  // starts the name, lies before a slash or backslash, or is followed by a space. A double quote
  // ends it, as png before "q shows.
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

  // The second display is served from memory: one request, and the cache entry holds 1.
  EXPECT_EQ(server.requests().size(), 1u);
  const std::string entry = "repository::displayThumbnail(" + toUtf8(url) + ")";
  const std::string shown = "repository::displayThumbnail - display image #1 on gadget 3";
  EXPECT_EQ(h.logLines(),
            (Lines{"repository::registerThumbGadget(3)", entry, shown, entry, shown}));
  ASSERT_TRUE(h.gui.pictures.contains(3));
  // 200 by 150 is scaled to 180 wide, keeping the ratio: 150 × 180 / 200 = 135.
  EXPECT_EQ(h.gui.pictures[3].width, 180);
  EXPECT_EQ(h.gui.pictures[3].height, 135);
  const Text file = getThumbnailFile(url);
  // The first 26 characters are "repositories/thumbnails/" plus the two-character subfolder.
  EXPECT_TRUE(std::filesystem::is_directory(toUtf8(file.substr(0, 26))));
  EXPECT_EQ(tests::readBytes(toUtf8(file)), bitmap(200, 150));
  EXPECT_EQ(h.thumbnails.thumbnailCache().at(file), 1);
}

TEST(Thumbnails, ShowsNothingForWhatIsNoPictureAndTriesAgainNextTime) {
  const struct {
    const char* name;
    Reply reply;
    // Only a body that arrives but does not decode leaves an entry of 0, and even that entry does
    // not stop the second call from fetching again.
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
    // Calls made while registering are cleared, so only display calls are checked.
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
  // A refused connection makes the download fail, so the picture can only come from the file
  // written before.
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

TEST(Thumbnails, FetchesOverVerifiedTlsAndKeepsTheEarlierFileBehindAnUntrustedCertificate) {
  const auto& pki = tests::testPki();
  ThumbnailHarness h;
  h.http = pki.trusting(tests::kShortWaits);
  h.thumbnails.registerThumbGadget(3);
  ScriptedServer trusted(Reply::ok(bitmap(360, 20)), pki.goodServer());
  h.thumbnails.displayThumbnail(trusted.url("/t/1.bmp"));
  EXPECT_EQ(tests::readBytes(toUtf8(getThumbnailFile(trusted.url("/t/1.bmp")))), bitmap(360, 20));
  // 360 by 20 scaled to 180 wide gives a height of 10.
  EXPECT_EQ(h.gui.pictures[3].height, 10);

  ScriptedServer untrusted(Reply::ok(bitmap(360, 20)),
                           tests::TestPki::serverWith(fixtures::selfSigned({"127.0.0.1"})));
  const Text url = untrusted.url("/t/2.bmp");
  const Text file = getThumbnailFile(url);
  std::filesystem::create_directories(toUtf8(file.substr(0, 26)));
  tests::writeBytes(toUtf8(file), bitmap(360, 40));
  // The self-signed certificate makes the download fail, so the earlier 360 by 40 file is kept
  // unchanged and shown.
  h.thumbnails.displayThumbnail(url);
  EXPECT_EQ(tests::readBytes(toUtf8(file)), bitmap(360, 40));
  EXPECT_EQ(h.gui.pictures[3].height, 20);  // the earlier file's picture, scaled to 180 wide
}

TEST(Thumbnails, LoadsAndCachesWithoutAnImageViewButShowsNothing) {
  for (const int gadget : {7, 0}) {  // none under 7; 0 exists but never serves as image view
    SCOPED_TRACE(gadget);
    ThumbnailHarness h;
    ScriptedServer server(Reply::ok(bitmap(10, 10)));
    const Text url = server.url("/t/4.bmp");
    // Without a usable gadget, registration gives 0, yet the picture is still fetched once and
    // cached with entry 1.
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

TEST(Thumbnails, ShowsNothingNewOfABodyOverItsLimit) {
  const std::string picture = bitmap(10, 10);
  const struct {
    const char* name;
    bool earlier;  // a file of an earlier run exists
  } cases[] = {{"without an earlier file", false}, {"with an earlier file", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThumbnailHarness h;
    // The limit equals the 10 by 10 picture's size, so the 11 by 11 body is over it.
    h.http.maxBodyBytes = static_cast<std::int64_t>(picture.size());
    ScriptedServer server(Reply::ok(bitmap(11, 11)));
    const Text url = server.url("/t/5.bmp");
    const std::string file = toUtf8(getThumbnailFile(url));
    if (c.earlier) {
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      tests::writeBytes(file, picture);
    }
    h.thumbnails.registerThumbGadget(3);
    h.thumbnails.displayThumbnail(url);
    EXPECT_EQ(server.requests().size(), 1u);
    const std::string entry = "repository::displayThumbnail(" + toUtf8(url) + ")";
    if (c.earlier) {
      // With an earlier file, the refused body leaves that file unchanged, and it is the one
      // shown.
      EXPECT_EQ(h.logLines(),
                (Lines{"repository::registerThumbGadget(3)", entry,
                       "repository::displayThumbnail - display image #1 on gadget 3"}));
      EXPECT_EQ(h.gui.pictures[3].width, 10);
      EXPECT_EQ(tests::readBytes(file), picture);
    } else {
      EXPECT_EQ(h.logLines(), (Lines{"repository::registerThumbGadget(3)", entry}));
      EXPECT_TRUE(h.gui.pictures.empty());
      EXPECT_FALSE(std::filesystem::exists(file));
    }
    const auto folder = std::filesystem::path(file).parent_path();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              c.earlier ? 1 : 0);  // no temporary left
  }
}

TEST(Thumbnails, DoesNotReadACachedFileOverItsLimit) {
  ThumbnailHarness h;
  h.http.maxBodyBytes = 1000;
  tests::RefusingPort refusing;
  const Text url = u"http://127.0.0.1:" + toText(refusing.port()) + u"/t/6.bmp";
  const std::string file = toUtf8(getThumbnailFile(url));
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  // A picture at its start, so only its size can keep it from being shown.
  tests::writeBytes(file, bitmap(10, 10));
  // One byte over the limit of 1000, the file is not read at all; at exactly 1000 it is read and
  // shown, so the limit is inclusive.
  std::filesystem::resize_file(file, 1001);
  h.thumbnails.registerThumbGadget(3);
  h.thumbnails.displayThumbnail(url);
  EXPECT_TRUE(h.gui.pictures.empty());
  EXPECT_EQ(h.logLines(), (Lines{"repository::registerThumbGadget(3)",
                                 "repository::displayThumbnail(" + toUtf8(url) + ")"}));
  std::filesystem::resize_file(file, 1000);
  h.thumbnails.displayThumbnail(url);
  EXPECT_EQ(h.gui.pictures.size(), 1u);
}

TEST(Thumbnails, TheModuleLeavesThumbnailFilesOverTheBuildsLimitUnread) {
  // Holes, which take no room on the disk. The first is over the thumbnail limit of 32 MiB but
  // within the document limit; reading the second whole would take 30 GiB of memory.
  for (const std::uintmax_t size : {std::uintmax_t{64} << 20, std::uintmax_t{30} << 30}) {
    SCOPED_TRACE(size);
    tests::TemporaryWorkingDirectory directory;
    tests::RecordingGui gui;
    gui.gadgets = {3};
    // Only the GUI is given; the size limit here comes from the module itself, not from
    // kShortWaits.
    Repository module{Environment{.gui = &gui}};
    module.log().setLogFile(u"output.log");
    ASSERT_TRUE(module.init());
    tests::RefusingPort refusing;
    const Text url = u"http://127.0.0.1:" + toText(refusing.port()) + u"/t/huge.bmp";
    const std::string file = toUtf8(getThumbnailFile(url));
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    tests::writeBytes(file, bitmap(10, 10));
    // The picture stays at the start of the file, so only the size can keep it from being shown.
    std::filesystem::resize_file(file, size);
    module.thumbnails().registerThumbGadget(3);
    module.thumbnails().displayThumbnail(url);
    EXPECT_TRUE(gui.pictures.empty());
    EXPECT_EQ(tests::readLogLines(), (Lines{"repository::registerThumbGadget(3)",
                                            "repository::displayThumbnail(" + toUtf8(url) + ")"}));
  }
}

TEST(Thumbnails, EndsADownloadThatHoldsTheWindowAtItsDeadline) {
  ThumbnailHarness h;
  h.http.dataTimeout = 5s;
  // The total deadline of 300 ms has to end the transfer, even though each piece arrives well
  // inside the five-second data wait.
  h.http.totalTimeout = 300ms;
  // Far above the low-speed limit, for five seconds.
  const std::string picture = bitmap(100, 100);
  // Each piece is a hundredth of the picture's size and pieces are sent 50 ms apart, so the whole
  // message takes a little over a hundred pieces.
  ScriptedServer server(Reply().sendInPieces(
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(picture.size()) + "\r\n\r\n" + picture,
      picture.size() / 100, 50ms));
  const Text url = server.url("/t/7.bmp");
  h.thumbnails.registerThumbGadget(3);
  const auto start = std::chrono::steady_clock::now();
  h.thumbnails.displayThumbnail(url);
  // Two seconds leaves room above the deadline while staying far below the time the full send
  // would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(h.gui.pictures.empty());
  EXPECT_EQ(h.logLines(), (Lines{"repository::registerThumbGadget(3)",
                                 "repository::displayThumbnail(" + toUtf8(url) + ")"}));
}

TEST(Thumbnails, StoresAndShowsAThumbnailWhoseNameHas243Characters) {
  ThumbnailHarness h;
  ScriptedServer server(Reply::ok(bitmap(20, 10)));
  // The digest, a full stop and an extension part of 210 characters.
  const Text url = server.url("/t/8." + std::string(210, 'e'));
  const std::string file = toUtf8(getThumbnailFile(url));
  // 32 digest characters, a full stop and 210 extension characters make 243.
  ASSERT_EQ(std::filesystem::path(file).filename().string().size(), 243u);
  h.thumbnails.registerThumbGadget(3);
  h.thumbnails.displayThumbnail(url);
  EXPECT_EQ(tests::readBytes(file), bitmap(20, 10));
  EXPECT_EQ(h.gui.calls, std::vector<std::string>{"setPicture(3)"});
  EXPECT_EQ(h.gui.pictures[3].width, 20);
}

TEST(Thumbnails, ReportsAnEmptyUrl) {
  ThumbnailHarness h;
  h.thumbnails.displayThumbnail(u"");
  // An empty URL logs the call with empty parentheses plus an error line, and adds nothing to the
  // cache.
  EXPECT_EQ(h.logLines(),
            (Lines{"repository::displayThumbnail()",
                   "repository::displayThumbnail - ERROR: thumbnail url not defined"}));
  EXPECT_TRUE(h.thumbnails.thumbnailCache().empty());
}

}  // namespace
}  // namespace repository
