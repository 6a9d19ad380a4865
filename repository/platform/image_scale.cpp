// Separable resampling with precomputed weight tables: each result row is first gathered from
// whole source rows (contiguous, so the compiler vectorises it), then each result pixel from
// that row. Both filters go through the same two passes; only their weights differ.

#include "repository/platform/image_scale.h"

#include <algorithm>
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

// When shrinking, the filter is stretched by the scale factor so that it averages every source
// pixel under the result pixel; beyond the picture's edge the edge pixels repeat.
Taps cubicTaps(int source, int result) {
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
    const int first = std::clamp(lo, 0, source - 1), last = std::clamp(hi, 0, source - 1);
    w.assign(static_cast<std::size_t>(last - first + 1), 0.0);
    for (int j = lo; j <= hi; ++j)
      w[std::clamp(j, 0, source - 1) - first] += mitchell((j + 0.5 - centre) / stretch);
    taps.add(first, w);
  }
  return taps;
}

using Vec4 = float __attribute__((vector_size(16)));

std::uint8_t toByte(float value) {
  return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

// `row` holds one source row's worth of floats.
void resample(const Image& source, Image& result, const Taps& across, const Taps& down,
              std::vector<float>& row) {
  const std::size_t row_values = row.size();
  for (int y = 0; y < result.height; ++y) {
    std::fill(row.begin(), row.end(), 0.0f);
    for (int t = down.offset[y]; t < down.offset[y + 1]; ++t) {
      const float w = down.weights[t];
      const std::uint8_t* src =
          source.pixels.data() + (down.first[y] + (t - down.offset[y])) * row_values;
      for (std::size_t k = 0; k < row_values; ++k)
        row[k] += w * src[k];
    }
    std::uint8_t* out = result.pixels.data() + static_cast<std::size_t>(y) * result.width * 4;
    for (int x = 0; x < result.width; ++x, out += 4) {
      Vec4 sum = {0, 0, 0, 0};
      const float* px = row.data() + static_cast<std::size_t>(across.first[x]) * 4;
      for (int t = across.offset[x]; t < across.offset[x + 1]; ++t, px += 4) {
        Vec4 value;
        std::memcpy(&value, px, sizeof value);
        sum += across.weights[t] * value;
      }
      out[0] = toByte(sum[0]);
      out[1] = toByte(sum[1]);
      out[2] = toByte(sum[2]);
      out[3] = toByte(sum[3]);
    }
  }
}

// Fully transparent pixels take part in the filter as transparent white: their colour would
// otherwise bleed into the visible neighbours (usually as a dark fringe).
void whitenTransparent(Image& image) {
  std::uint8_t* p = image.pixels.data();
  for (std::size_t i = 0, n = image.pixels.size(); i < n; i += 4) {
    const std::uint8_t keep = p[i + 3] == 0 ? 255 : 0;
    p[i] |= keep;
    p[i + 1] |= keep;
    p[i + 2] |= keep;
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
    const Taps across = cubic ? cubicTaps(image.width, width) : areaTaps(image.width, width);
    const Taps down = cubic ? cubicTaps(image.height, height) : areaTaps(image.height, height);
    Image result;
    result.width = width;
    result.height = height;
    result.has_alpha = image.has_alpha;
    result.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    std::vector<float> row(static_cast<std::size_t>(image.width) * 4);
    // Nothing can fail from here on, so the picture is only touched when it will be replaced.
    if (cubic) whitenTransparent(image);
    resample(image, result, across, down, row);
    image = std::move(result);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace repository
