#include "repository/platform/image_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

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

// The filter for pictures with alpha as image_scale.h states it, in double precision along one
// axis: Mitchell-Netravali (B = C = 1/3) widened by the scale factor, centred on each result
// pixel, the edge values repeated beyond the edges, the weights normalised.
double mitchell(double x) {
  x = std::fabs(x);
  if (x < 1) return (7 * x * x * x - 12 * x * x + 16.0 / 3) / 6;
  if (x < 2) return (-7.0 / 3 * x * x * x + 12 * x * x - 20 * x + 32.0 / 3) / 6;
  return 0;
}

// For each result pixel, the source positions it reads with their weights.
class CubicAlongAxis {
 public:
  CubicAlongAxis(int source, int result) : taps_(static_cast<std::size_t>(result)) {
    const double scale = static_cast<double>(source) / result, stretch = std::max(scale, 1.0);
    for (int i = 0; i < result; ++i) {
      const double centre = (i + 0.5) * scale;
      const int lo = static_cast<int>(std::floor(centre - 2 * stretch));
      const int hi = static_cast<int>(std::ceil(centre + 2 * stretch));
      double sum = 0;
      for (int j = lo; j <= hi; ++j) {
        const double w = mitchell((j + 0.5 - centre) / stretch);
        taps_[i].push_back({std::clamp(j, 0, source - 1), w});
        sum += w;
      }
      for (auto& tap : taps_[i])
        tap.second /= sum;
    }
  }

  std::vector<double> operator()(const std::vector<double>& values) const {
    std::vector<double> out;
    for (const auto& taps : taps_) {
      double sum = 0;
      for (const auto& [at, weight] : taps)
        sum += weight * values[static_cast<std::size_t>(at)];
      out.push_back(sum);
    }
    return out;
  }

 private:
  std::vector<std::vector<std::pair<int, double>>> taps_;
};

std::vector<double> cubicAlongAxis(const std::vector<double>& values, int result) {
  return CubicAlongAxis(static_cast<int>(values.size()), result)(values);
}

// One channel of a pixel as the filter sees it: fully transparent pixels are transparent white.
double filterInput(const std::uint8_t* pixel, int channel) {
  return channel < 3 && pixel[3] == 0 ? 255.0 : pixel[channel];
}

// The picture filtered across, then down; four doubles per result pixel.
std::vector<double> cubicReference(const Image& image, int width, int height) {
  std::vector<double> across(static_cast<std::size_t>(width) * image.height * 4);
  std::vector<double> values;
  const CubicAlongAxis filterAcross(image.width, width), filterDown(image.height, height);
  for (int y = 0; y < image.height; ++y) {
    for (int c = 0; c < 4; ++c) {
      values.clear();
      for (int x = 0; x < image.width; ++x)
        values.push_back(filterInput(
            image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4, c));
      const auto row = filterAcross(values);
      for (int x = 0; x < width; ++x)
        across[(static_cast<std::size_t>(y) * width + x) * 4 + c] = row[x];
    }
  }
  std::vector<double> result(static_cast<std::size_t>(width) * height * 4);
  for (int x = 0; x < width; ++x) {
    for (int c = 0; c < 4; ++c) {
      values.clear();
      for (int y = 0; y < image.height; ++y)
        values.push_back(across[(static_cast<std::size_t>(y) * width + x) * 4 + c]);
      const auto column = filterDown(values);
      for (int y = 0; y < height; ++y)
        result[(static_cast<std::size_t>(y) * width + x) * 4 + c] = column[y];
    }
  }
  return result;
}

// The largest distance of a channel of `image` from the same channel of `reference` (clamped to
// the range of a byte, as the result is), where that distance is.
struct Distance {
  double most = 0;
  std::size_t at = 0;
};
Distance farthest(const Image& image, const std::vector<double>& reference) {
  Distance distance;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const double d = std::fabs(image.pixels[i] - std::clamp(reference[i], 0.0, 255.0));
    if (d > distance.most) distance = {d, i};
  }
  return distance;
}

::testing::AssertionResult closeTo(const Image& image, const std::vector<double>& reference,
                                   double tolerance) {
  if (image.pixels.size() != reference.size())
    return ::testing::AssertionFailure()
           << image.pixels.size() << " values, expected " << reference.size();
  const Distance distance = farthest(image, reference);
  if (distance.most <= tolerance) return ::testing::AssertionSuccess();
  const std::size_t pixel = distance.at / 4;
  return ::testing::AssertionFailure()
         << "channel " << distance.at % 4 << " of (" << pixel % image.width << ", "
         << pixel / image.width << ") is " << int{image.pixels[distance.at]}
         << ", the filter gives " << reference[distance.at];
}

// Pictures with alpha that the filter finds hard: smooth colours under a round alpha edge, hard
// edges between opaque, half transparent and fully transparent parts, and noise.
Rgba smoothDisc(int x, int y, int width, int height) {
  const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
  const double wave = std::sin(u * 17) * std::cos(v * 11), r = std::hypot(u - 0.5, v - 0.5);
  return {static_cast<int>(std::clamp(255 * u + 40 * wave, 0.0, 255.0)),
          static_cast<int>(std::clamp(255 * v - 30 * wave, 0.0, 255.0)),
          static_cast<int>(128 + 100 * wave),
          r > 0.45 ? 0 : static_cast<int>(std::min(255.0, (0.45 - r) * 2000))};
}
Rgba hardEdges(int x, int y, int, int) {
  const bool on = (x / 37 + y / 23) % 2 != 0;
  return {on ? 250 : 10, (x * 7) % 256, (y * 3) % 256, on ? 255 : (x / 11) % 3 == 0 ? 0 : 90};
}
Rgba noise(int x, int y, int, int) {
  const std::uint32_t n =
      (static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u) *
      2654435761u;
  return {static_cast<int>(n >> 24), static_cast<int>((n >> 16) & 255),
          static_cast<int>((n >> 8) & 255), (n >> 4) & 1 ? 255 : 0};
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

// Small reductions read every pixel and give the filter itself, rounded; large ones weigh blocks
// of pixels by their average and stay within two levels of it. The cases straddle the reduction
// by sixteen from which blocks are used, along either axis or both, down to a single row.
TEST(ImageScale, CubicFilterStaysWithinTwoLevelsOfReadingEveryPixel) {
  constexpr double kRounded = 0.51, kTwoLevels = 2.5;  // each with the rounding to a byte
  const struct {
    int width, height;
    double tolerance;
  } sizes[] = {
      {400, 300, kRounded},    {2879, 330, kRounded},    {2880, 330, kTwoLevels},
      {2879, 320, kTwoLevels}, {3200, 1000, kTwoLevels}, {16384, 200, kTwoLevels},
      {4000, 20, kTwoLevels},  {1000, 12, kRounded},     {181, 1, kRounded},
      {16384, 1, kTwoLevels},
  };
  const struct {
    const char* name;
    Rgba (*at)(int, int, int, int);
  } pictures[] = {{"smooth disc", smoothDisc}, {"hard edges", hardEdges}, {"noise", noise}};
  for (const auto& size : sizes) {
    for (const auto& picture : pictures) {
      SCOPED_TRACE(::testing::Message()
                   << picture.name << ", " << size.width << " x " << size.height);
      Image image = makeImage(size.width, size.height, true, [&](int x, int y) {
        return picture.at(x, y, size.width, size.height);
      });
      const ImageSize target = thumbnailSize(image.width, image.height);
      const auto reference = cubicReference(image, target.width, target.height);
      ASSERT_TRUE(resizeImage(image, target.width, target.height));
      ASSERT_EQ(image.width, target.width);
      ASSERT_EQ(image.height, target.height);
      EXPECT_TRUE(closeTo(image, reference, size.tolerance));
    }
  }
}

// The largest pictures the limits allow, 16384 pixels wide and 64 million pixels in all, scale
// like any other. Each is the same along one axis, so that the filter along the other one tells
// every result pixel.
TEST(ImageScale, ScalesTheLargestAllowedPicturesWithAlpha) {
  // Opaque red, then transparent black, then stripes of colour and alpha.
  const auto stripes = [](int i) {
    if (i < 4000) return Rgba{255, 0, 0, 255};
    if (i < 9000) return Rgba{0, 0, 0, 0};
    return Rgba{(i * 7) % 256, (i / 3) % 256, 40, (i / 13) % 2 ? 255 : 60};
  };
  const struct {
    int width, height;
    bool stripes_across;  // the stripes follow each other across: each column is one colour
    ImageSize shown;
  } cases[] = {
      {kMaxImageSide, 3906, true, {180, 43}},
      {8000, 8000, false, {180, 180}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    ASSERT_TRUE(imageSizeAllowed(c.width, c.height));
    const int length = c.stripes_across ? c.width : c.height;
    std::vector<double> values[4];
    for (int i = 0; i < length; ++i) {
      const Rgba p = stripes(i);
      const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(p.r), static_cast<std::uint8_t>(p.g),
                                     static_cast<std::uint8_t>(p.b),
                                     static_cast<std::uint8_t>(p.a)};
      for (int channel = 0; channel < 4; ++channel)
        values[channel].push_back(filterInput(pixel, channel));
    }
    Image image;
    image.width = c.width;
    image.height = c.height;
    image.has_alpha = true;
    image.pixels.resize(static_cast<std::size_t>(c.width) * c.height * 4);
    const std::size_t row_bytes = static_cast<std::size_t>(c.width) * 4;
    for (int y = 0; y < c.height; ++y) {
      std::uint8_t* row = image.pixels.data() + y * row_bytes;
      if (c.stripes_across && y > 0) {
        std::memcpy(row, image.pixels.data(), row_bytes);
        continue;
      }
      for (int x = 0; x < c.width; ++x) {
        const Rgba p = stripes(c.stripes_across ? x : y);
        row[x * 4] = static_cast<std::uint8_t>(p.r);
        row[x * 4 + 1] = static_cast<std::uint8_t>(p.g);
        row[x * 4 + 2] = static_cast<std::uint8_t>(p.b);
        row[x * 4 + 3] = static_cast<std::uint8_t>(p.a);
      }
    }
    const ImageSize target = thumbnailSize(c.width, c.height);
    ASSERT_EQ(target, c.shown);
    const int shown_length = c.stripes_across ? target.width : target.height;
    std::vector<double> expected[4];
    for (int channel = 0; channel < 4; ++channel)
      expected[channel] = cubicAlongAxis(values[channel], shown_length);
    std::vector<double> reference;
    for (int y = 0; y < target.height; ++y)
      for (int x = 0; x < target.width; ++x)
        for (int channel = 0; channel < 4; ++channel)
          reference.push_back(expected[channel][c.stripes_across ? x : y]);

    ASSERT_TRUE(resizeImage(image, target.width, target.height));
    EXPECT_TRUE(image.has_alpha);
    EXPECT_TRUE(closeTo(image, reference, 2.5));
    // Deep inside the red part the result is that red, and in the transparent part transparent.
    const auto at = [&](int i) {
      return c.stripes_across ? pixelAt(image, i, target.height / 2)
                              : pixelAt(image, target.width / 2, i);
    };
    const Rgba red = at(2000 * shown_length / length), clear = at(6500 * shown_length / length);
    EXPECT_TRUE(red.r == 255 && red.g == 0 && red.b == 0 && red.a == 255);
    EXPECT_EQ(clear.a, 0);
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
