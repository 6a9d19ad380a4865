// The image view: a picture shown at its own size from 610,30, the window background wherever no
// picture is (also where a larger one was before), transparency blended over that background, and
// the bottom edge of the window cutting off a tall picture.

#include "app/image_view.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/main_window.h"
#include "app/qt_gui.h"
#include "repository/platform/image.h"
#include "tests/app/test_window.h"

namespace repository {
namespace {

using tests::TestWindow;

Image filled(int width, int height, std::array<std::uint8_t, 4> rgba, bool alpha = false) {
  Image picture{width, height, alpha, {}};
  for (int i = 0; i < width * height; ++i)
    picture.pixels.insert(picture.pixels.end(), rgba.begin(), rgba.end());
  return picture;
}

// The window as it is drawn on the screen, in client coordinates.
QImage drawn(MainWindow& window) {
  return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(ImageView, ShowsEachPictureAtItsSizeAndLeavesNothingOfALargerOne) {
  TestWindow t({});
  const QColor background = drawn(t.window).pixelColor(700, 300);
  t.gui.setPicture(kImageView, filled(180, 400, {255, 0, 0, 255}));
  EXPECT_EQ(t.window.imageView()->geometry(), QRect(610, 30, 180, 400));
  EXPECT_EQ(drawn(t.window).pixelColor(700, 300), QColor(255, 0, 0));

  t.gui.setPicture(kImageView, filled(20, 10, {0, 0, 255, 255}));
  EXPECT_EQ(t.window.imageView()->geometry(), QRect(610, 30, 20, 10));
  const QImage after = drawn(t.window);
  EXPECT_EQ(after.pixelColor(615, 35), QColor(0, 0, 255));
  EXPECT_EQ(after.pixelColor(700, 300), background);
  EXPECT_EQ(after.pixelColor(615, 45), background);
}

TEST(ImageView, BlendsTransparentPixelsOverTheWindowBackground) {
  TestWindow t({});
  const QColor background = drawn(t.window).pixelColor(611, 31);
  Image picture = filled(2, 1, {0, 0, 0, 0}, true);
  picture.pixels[4] = 255;  // the second pixel: red at half opacity
  picture.pixels[7] = 128;
  t.gui.setPicture(kImageView, picture);
  const QImage shown = drawn(t.window);
  EXPECT_EQ(shown.pixelColor(610, 30), background);
  const QColor blended = shown.pixelColor(611, 30);
  const auto mix = [](int over, int under) { return (over * 128 + under * 127) / 255; };
  EXPECT_NEAR(blended.red(), mix(255, background.red()), 2);
  EXPECT_NEAR(blended.green(), mix(0, background.green()), 2);
  EXPECT_NEAR(blended.blue(), mix(0, background.blue()), 2);
}

TEST(ImageView, CutsATallPictureOffAtTheBottomOfTheWindow) {
  TestWindow t({});
  t.gui.setPicture(kImageView, filled(100, 800, {0, 255, 0, 255}));
  ImageView& view = *t.window.imageView();
  EXPECT_EQ(view.geometry(), QRect(610, 30, 100, 800));
  EXPECT_EQ(view.visibleRegion().boundingRect(), QRect(0, 0, 100, 570));
  EXPECT_EQ(drawn(t.window).pixelColor(650, 599), QColor(0, 255, 0));
}

TEST(ImageView, KeepsThePictureWhenGivenOneThatDoesNotHoldTogether) {
  TestWindow t({});
  t.gui.setPicture(kImageView, filled(3, 3, {1, 2, 3, 255}));
  const QImage kept = t.window.imageView()->picture();
  Image shortPixels = filled(4, 4, {9, 9, 9, 255});
  shortPixels.pixels.pop_back();
  for (const Image& bad : {Image{}, Image{0, 5, false, {}}, Image{-2, 2, false, {}}, shortPixels}) {
    EXPECT_TRUE(toQImage(bad).isNull());
    t.gui.setPicture(kImageView, bad);
    EXPECT_EQ(t.window.imageView()->picture(), kept);
    EXPECT_EQ(t.window.imageView()->size(), QSize(3, 3));
  }
  t.gui.setPicture(kClearButton, filled(5, 5, {0, 0, 0, 255}));  // not an image view: ignored
  EXPECT_EQ(t.window.imageView()->picture(), kept);
}

}  // namespace
}  // namespace repository
