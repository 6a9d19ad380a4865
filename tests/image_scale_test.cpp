#include "repository/platform/image_scale.h"

#include <gtest/gtest.h>

#include <functional>

namespace repository {
namespace {

struct Rgba {
  int r, g, b, a;
};

Image makeImage(int width, int height, bool has_alpha, const std::function<Rgba(int, int)>& at) {
  Image image;
  image.width = width;
  image.height = height;
  image.has_alpha = has_alpha;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba c = at(x, y);
      for (int v : {c.r, c.g, c.b, c.a})
        image.pixels.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return image;
}

Rgba pixelAt(const Image& image, int x, int y) {
  const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(ImageScale, ThumbnailSizeRoundsHalvesToEvenAndKeepsOnePixel) {
  const struct {
    int width, height;
    ImageSize expected;
  } cases[] = {
      {200, 150, {180, 135}}, {181, 100, {180, 99}},      {360, 101, {180, 50}},
      {360, 103, {180, 52}},  {180, 500, {180, 500}},     {17, 3, {17, 3}},
      {1000, 2, {180, 1}},    {16384, 1, {180, 1}},       {1920, 1080, {180, 101}},
      {181, 1, {180, 1}},     {16384, 16384, {180, 180}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(thumbnailSize(c.width, c.height), c.expected);
  }
}

TEST(ImageScale, AreaAveragingWeighsPartlyCoveredPixelsByTheirShare) {
  // Three source pixels into two: each result pixel covers one and a half of them.
  Image row = makeImage(3, 1, false, [](int x, int) { return Rgba{90 * x, 0, 180 - 90 * x, 255}; });
  ASSERT_TRUE(resizeImage(row, 2, 1));
  EXPECT_EQ(pixelAt(row, 0, 0).r, 30);   // (0 * 1 + 90 * 0.5) / 1.5
  EXPECT_EQ(pixelAt(row, 1, 0).r, 150);  // (90 * 0.5 + 180 * 1) / 1.5
  EXPECT_EQ(pixelAt(row, 0, 0).b, 150);
  EXPECT_EQ(pixelAt(row, 1, 0).a, 255);
  EXPECT_FALSE(row.has_alpha);

  Image column = makeImage(1, 3, false, [](int, int y) { return Rgba{0, 90 * y, 0, 255}; });
  ASSERT_TRUE(resizeImage(column, 1, 2));
  EXPECT_EQ(pixelAt(column, 0, 0).g, 30);
  EXPECT_EQ(pixelAt(column, 0, 1).g, 150);
}

TEST(ImageScale, CheckerboardBecomesItsMeanColour) {
  const auto checkerboard = [](int x, int y) {
    return (x + y) % 2 ? Rgba{255, 200, 0, 255} : Rgba{1, 0, 100, 255};
  };
  Image image = makeImage(360, 240, false, checkerboard);
  const ImageSize size = thumbnailSize(image.width, image.height);
  ASSERT_TRUE(resizeImage(image, size.width, size.height));
  ASSERT_EQ(image.width, 180);
  ASSERT_EQ(image.height, 120);
  ASSERT_EQ(image.pixels.size(), 180u * 120 * 4);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgba p = pixelAt(image, x, y);
      ASSERT_TRUE(p.r == 128 && p.g == 100 && p.b == 50 && p.a == 255)
          << "(" << x << ", " << y << ") is " << p.r << " " << p.g << " " << p.b << " " << p.a;
    }
  }

  // Shrinking by a factor that is not whole still blends, never picks one of the two colours.
  Image odd = makeImage(450, 300, false, checkerboard);
  ASSERT_TRUE(resizeImage(odd, 180, 120));
  for (int y = 0; y < odd.height; ++y)
    for (int x = 0; x < odd.width; ++x)
      ASSERT_NEAR(pixelAt(odd, x, y).r, 128, 6) << x << ", " << y;
}

TEST(ImageScale, AlphaEdgeGrowsNoDarkFringe) {
  // Opaque red beside fully transparent black.
  Image image = makeImage(400, 100, true, [](int x, int) {
    return x < 200 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 0};
  });
  const ImageSize size = thumbnailSize(image.width, image.height);
  ASSERT_TRUE(resizeImage(image, size.width, size.height));
  ASSERT_EQ(image.width, 180);
  ASSERT_EQ(image.height, 45);
  EXPECT_TRUE(image.has_alpha);
  bool soft_edge = false;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgba p = pixelAt(image, x, y);
      if (p.a == 0) continue;
      ASSERT_GE(p.r, 250) << "dark fringe at (" << x << ", " << y << ")";
      soft_edge |= p.a > 0 && p.a < 255;
    }
  }
  EXPECT_TRUE(soft_edge);  // the edge is filtered, not cut
  const Rgba inside = pixelAt(image, 40, 20), outside = pixelAt(image, 140, 20);
  EXPECT_TRUE(inside.r == 255 && inside.g == 0 && inside.b == 0 && inside.a == 255);
  EXPECT_EQ(outside.a, 0);
}

TEST(ImageScale, CubicFilterKeepsAFlatColourFlatUpToTheEdges) {
  Image image = makeImage(500, 37, true, [](int, int) { return Rgba{10, 200, 30, 128}; });
  ASSERT_TRUE(resizeImage(image, 180, 13));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgba p = pixelAt(image, x, y);
      ASSERT_TRUE(p.r == 10 && p.g == 200 && p.b == 30 && p.a == 128) << x << ", " << y;
    }
  }
}

TEST(ImageScale, ExtremeProportionsKeepOneRow) {
  Image image = makeImage(1000, 2, false, [](int x, int y) {
    return Rgba{y ? 200 : 100, x % 256, 0, 255};
  });
  const ImageSize size = thumbnailSize(image.width, image.height);
  ASSERT_TRUE(resizeImage(image, size.width, size.height));
  ASSERT_EQ(image.height, 1);
  EXPECT_EQ(pixelAt(image, 0, 0).r, 150);  // both rows averaged into the one
}

TEST(ImageScale, RefusesSizesOutsideTheLimitsAndLeavesThePicture) {
  Image image = makeImage(4, 4, true, [](int x, int y) { return Rgba{x, y, 0, 0}; });
  const Image before = image;
  EXPECT_FALSE(resizeImage(image, 0, 1));
  EXPECT_FALSE(resizeImage(image, 2, -1));
  EXPECT_FALSE(resizeImage(image, 16385, 1));
  EXPECT_EQ(image.pixels, before.pixels);
  EXPECT_EQ(image.width, 4);
}

}  // namespace
}  // namespace repository
