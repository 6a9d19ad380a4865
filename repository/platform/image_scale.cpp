// Separable resampling with precomputed weight tables: each result row is first gathered from
// whole source rows (contiguous, so the compiler vectorises it), then each result pixel from
// that row. Both filters go through the same two passes; only their weights differ.
//
// The cubic filter, widened by the scale factor, reaches about four result pixels along each
// axis, so it reads every source pixel about sixteen times: most of a second for a picture of
// tens of megapixels. A picture many times larger than its result is therefore first summed in
// blocks of whole pixels, a pass of integer additions that reads each pixel once, and the filter
// weighs each block's average with the sum of the weights its pixels would have had. With at
// least kCubicSamples blocks under each result pixel the result stays within two levels of the
// filter that reads every pixel (tests/image_scale_test.cpp compares them).

#include "repository/platform/image_scale.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace repository {

namespace {

// For each result pixel along one axis: which source pixels it averages, with what weights.
struct Taps {
  std::vector<int> first;
  std::vector<int> offset;  // into weights; offset[i + 1] - offset[i] taps for result pixel i
  std::vector<float> weights;

  void add(int start, std::vector<double>& w) {
    // Trailing and leading zero weights only cost time.
    std::size_t lo = 0, hi = w.size();
    while (lo + 1 < hi && w[lo] == 0)
      ++lo;
    while (hi > lo + 1 && w[hi - 1] == 0)
      --hi;
    double sum = 0;
    for (std::size_t k = lo; k < hi; ++k)
      sum += w[k];
    first.push_back(start + static_cast<int>(lo));
    for (std::size_t k = lo; k < hi; ++k)
      weights.push_back(static_cast<float>(w[k] / sum));
    offset.push_back(static_cast<int>(weights.size()));
  }
};

// Each result pixel covers [i * scale, (i + 1) * scale) of the source; a source pixel counts
// with the part of it that lies inside.
Taps areaTaps(int source, int result) {
  Taps taps;
  taps.offset.push_back(0);
  const double scale = static_cast<double>(source) / result;
  std::vector<double> w;
  for (int i = 0; i < result; ++i) {
    const double left = i * scale, right = std::min((i + 1) * scale, static_cast<double>(source));
    const int first = std::min(static_cast<int>(left), source - 1);
    const int last = std::max(first, std::min(static_cast<int>(std::ceil(right)), source) - 1);
    w.assign(static_cast<std::size_t>(last - first + 1), 0.0);
    for (int j = first; j <= last; ++j)
      w[j - first] =
          std::max(0.0, std::min(right, j + 1.0) - std::max(left, static_cast<double>(j)));
    taps.add(first, w);
  }
  return taps;
}

// Mitchell-Netravali with B = C = 1/3; zero from a distance of 2 on.
double mitchell(double x) {
  x = std::fabs(x);
  if (x < 1) return (7 * x * x * x - 12 * x * x + 16.0 / 3) / 6;
  if (x < 2) return (-7.0 / 3 * x * x * x + 12 * x * x - 20 * x + 32.0 / 3) / 6;
  return 0;
}

// Along an axis that shrinks by twice this factor or more, the cubic filter reads the averages of
// blocks of pixels, at least this many blocks per result pixel.
constexpr int kCubicSamples = 8;
// No larger blocks, so that a column of a block fits a 16-bit sum: 256 * 255 = 65280.
constexpr int kMostBlock = 256;

// How many pixels along an axis make one block; 1 reads every pixel as it is.
int blockSize(int source, int result) {
  if (source < 2 * kCubicSamples * result) return 1;
  return std::min(source / (kCubicSamples * result), kMostBlock);
}

// The samples along an axis that the cubic filter reads: sample i averages the pixels from
// starts[i] to starts[i + 1]. The first and the last pixel are samples of their own, as the
// filter repeats them beyond the edges, where much of its weight may fall; blocks of `block`
// pixels cover the rest, the last of them shorter.
std::vector<int> sampleStarts(int pixels, int block) {
  std::vector<int> starts;
  if (block == 1) {
    for (int i = 0; i <= pixels; ++i)
      starts.push_back(i);
    return starts;
  }
  starts.push_back(0);
  for (int at = 1; at < pixels - 1; at += block)
    starts.push_back(at);
  starts.push_back(pixels - 1);
  starts.push_back(pixels);
  return starts;
}

// When shrinking, the filter is stretched by the scale factor so that it averages every source
// pixel under the result pixel; beyond the picture's edge the edge pixels repeat. The taps are
// the samples that `starts` makes of the pixels, each weighted with the sum of its pixels'
// weights.
Taps cubicTaps(int source, int result, const std::vector<int>& starts) {
  std::vector<int> sample_of(static_cast<std::size_t>(source));
  for (std::size_t i = 0; i + 1 < starts.size(); ++i)
    std::fill(sample_of.begin() + starts[i], sample_of.begin() + starts[i + 1],
              static_cast<int>(i));
  Taps taps;
  taps.offset.push_back(0);
  const double scale = static_cast<double>(source) / result;
  const double stretch = std::max(scale, 1.0);
  const double support = 2 * stretch;
  std::vector<double> w;
  for (int i = 0; i < result; ++i) {
    const double centre = (i + 0.5) * scale;
    const int lo = static_cast<int>(std::floor(centre - support));
    const int hi = static_cast<int>(std::ceil(centre + support));
    const int first = sample_of[std::clamp(lo, 0, source - 1)];
    const int last = sample_of[std::clamp(hi, 0, source - 1)];
    w.assign(static_cast<std::size_t>(last - first + 1), 0.0);
    for (int j = lo; j <= hi; ++j)
      w[sample_of[std::clamp(j, 0, source - 1)] - first] += mitchell((j + 0.5 - centre) / stretch);
    taps.add(first, w);
  }
  return taps;
}

using Vec4 = float __attribute__((vector_size(16)));

std::uint8_t toByte(float value) {
  return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

// `source` holds four values per pixel, pixels or block averages, in rows of `row.size()`
// values; `row` is room for one such row as floats.
template <typename Value>
void resample(const Value* source, Image& result, const Taps& across, const Taps& down,
              std::vector<float>& row) {
  const std::size_t row_values = row.size();
  float* const sums = row.data();
  const float* const across_weights = across.weights.data();
  for (int y = 0; y < result.height; ++y) {
    std::fill(row.begin(), row.end(), 0.0f);
    for (int t = down.offset[y]; t < down.offset[y + 1]; ++t) {
      const float w = down.weights[t];
      const Value* src =
          source + static_cast<std::size_t>(down.first[y] + (t - down.offset[y])) * row_values;
      for (std::size_t k = 0; k < row_values; ++k)
        sums[k] += w * static_cast<float>(src[k]);
    }
    std::uint8_t* out = result.pixels.data() + static_cast<std::size_t>(y) * result.width * 4;
    for (int x = 0; x < result.width; ++x, out += 4) {
      Vec4 sum = {0, 0, 0, 0};
      const float* px = sums + static_cast<std::size_t>(across.first[x]) * 4;
      for (int t = across.offset[x]; t < across.offset[x + 1]; ++t, px += 4) {
        Vec4 value;
        std::memcpy(&value, px, sizeof value);
        sum += across_weights[t] * value;
      }
      out[0] = toByte(sum[0]);
      out[1] = toByte(sum[1]);
      out[2] = toByte(sum[2]);
      out[3] = toByte(sum[3]);
    }
  }
}

// Fully transparent pixels take part in the filter as transparent white: their colour would
// otherwise bleed into the visible neighbours (usually as a dark fringe). Copies `count` pixels
// from `from` to `to` (which may be the same), each as one 32-bit word, which the compiler
// vectorises.
void whitenTransparent(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
  constexpr bool little = std::endian::native == std::endian::little;
  constexpr std::uint32_t alpha = little ? 0xFF000000u : 0x000000FFu;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t pixel;
    std::memcpy(&pixel, from + i * 4, 4);
    pixel |= (pixel & alpha) == 0 ? ~alpha : 0;
    std::memcpy(to + i * 4, &pixel, 4);
  }
}

// Sums the picture's pixels, transparent ones as white, in the blocks that `across` and `down`
// make of them (see sampleStarts): `averages` receives each block's mean colour and alpha, row
// after row of blocks. `column_sums` is room for one row of 16-bit sums.
// The picture is read once and not written: a piece of each row of the block in turn is whitened
// into a small buffer and added to the sums of its columns, so that both stay in the cache.
void averageBlocks(const Image& image, const std::vector<int>& across, const std::vector<int>& down,
                   std::vector<std::uint16_t>& column_sums, float* averages) {
  constexpr std::size_t kPiece = 1024;  // pixels
  std::uint8_t piece[kPiece * 4];
  const std::size_t row_values = static_cast<std::size_t>(image.width) * 4;
  for (std::size_t band = 0; band + 1 < down.size(); ++band) {
    const int top = down[band], rows = down[band + 1] - top;
    std::fill(column_sums.begin(), column_sums.end(), std::uint16_t{0});
    for (std::size_t at = 0; at < row_values; at += kPiece * 4) {
      const std::size_t values = std::min(kPiece * 4, row_values - at);
      std::uint16_t* sums = column_sums.data() + at;
      for (int y = top; y < top + rows; ++y) {
        whitenTransparent(image.pixels.data() + static_cast<std::size_t>(y) * row_values + at,
                          piece, values / 4);
        for (std::size_t k = 0; k < values; ++k)
          sums[k] = static_cast<std::uint16_t>(sums[k] + piece[k]);
      }
    }
    for (std::size_t block = 0; block + 1 < across.size(); ++block, averages += 4) {
      const int left = across[block], columns = across[block + 1] - left;
      std::uint32_t sum[4] = {0, 0, 0, 0};
      const std::uint16_t* column = column_sums.data() + static_cast<std::size_t>(left) * 4;
      for (int x = 0; x < columns; ++x, column += 4)
        for (int c = 0; c < 4; ++c)
          sum[c] += column[c];
      const float share = 1.0f / static_cast<float>(columns * rows);
      for (int c = 0; c < 4; ++c)
        averages[c] = static_cast<float>(sum[c]) * share;
    }
  }
}

}  // namespace

ImageSize thumbnailSize(int width, int height) {
  if (width <= kThumbnailWidth) return {width, height};
  const double f = static_cast<double>(kThumbnailWidth) / width;
  // nearbyint in the default rounding mode rounds halves to the even neighbour.
  const int new_width = static_cast<int>(std::nearbyint(width * f));
  const int new_height = static_cast<int>(std::nearbyint(height * f));
  return {new_width, std::max(new_height, 1)};
}

bool resizeImage(Image& image, int width, int height) {
  if (!imageSizeAllowed(width, height) || !imageSizeAllowed(image.width, image.height) ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return false;
  try {
    const bool cubic = image.has_alpha;
    const int block_width = cubic ? blockSize(image.width, width) : 1;
    const int block_height = cubic ? blockSize(image.height, height) : 1;
    const bool blocks = block_width > 1 || block_height > 1;
    std::vector<int> samples_across, samples_down;
    if (cubic) {
      samples_across = sampleStarts(image.width, block_width);
      samples_down = sampleStarts(image.height, block_height);
    }
    const Taps across =
        cubic ? cubicTaps(image.width, width, samples_across) : areaTaps(image.width, width);
    const Taps down =
        cubic ? cubicTaps(image.height, height, samples_down) : areaTaps(image.height, height);
    const std::size_t samples_width = cubic ? samples_across.size() - 1 : image.width;
    Image result;
    result.width = width;
    result.height = height;
    result.has_alpha = image.has_alpha;
    result.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    std::vector<float> row(samples_width * 4);
    std::vector<std::uint16_t> column_sums;
    std::vector<float> averages;
    if (blocks) {
      column_sums.resize(static_cast<std::size_t>(image.width) * 4);
      averages.resize(samples_width * (samples_down.size() - 1) * 4);
    }
    // Nothing can fail from here on, so the picture is only touched when it will be replaced.
    if (blocks) {
      averageBlocks(image, samples_across, samples_down, column_sums, averages.data());
      resample(averages.data(), result, across, down, row);
    } else {
      if (cubic)
        whitenTransparent(image.pixels.data(), image.pixels.data(),
                          static_cast<std::size_t>(image.width) * image.height);
      resample(image.pixels.data(), result, across, down, row);
    }
    image = std::move(result);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace repository
