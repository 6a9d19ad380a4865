// Decoding and scaling a thumbnail to a width of 180, side by side with stb_image and
// stb_image_resize on the same bytes: a 1920x1080 photo-like JPEG (area averaging) and a
// 1024x1024 PNG with alpha (Mitchell-Netravali). Reports both times and their ratio ours/stb.
// Then the scaling alone of the largest picture the limits allow at full width, 16384 x 3906
// with alpha: it runs while the window waits for the thumbnail.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include "bench/support/stopwatch.h"
#include "bench/support/targets.h"
#include "repository/platform/image.h"
#include "repository/platform/image_scale.h"

namespace {

using repository::Image;

// A photo-like picture: smooth gradients, a few soft discs and some grain, so that neither
// format compresses it to nothing.
std::vector<std::uint8_t> syntheticPicture(int width, int height, bool alpha) {
  // Row-major RGBA, four bytes a pixel even when alpha is false, so the encoders and the scaler
  // read one layout. The size is computed in size_t so that width times height is not first
  // multiplied in int.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  // The seed is fixed, so every call with the same size yields the same bytes and each run
  // compares like with like.
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A linear congruential step. Its top four bits give 0 to 15, so grain runs from -8 to 7 and
      // is added to every colour channel.
      noise = noise * 1664525u + 1013904223u;
      const int grain = static_cast<int>(noise >> 28) - 8;
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      const double disc = std::sin(u * 17.0) * std::cos(v * 11.0);
      std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      // Each channel is clamped before the narrowing cast: red and green can reach about 302 (255
      // + 40 + 7) or -48 (0 - 40 - 8).
      p[0] = static_cast<std::uint8_t>(std::clamp(255 * u + 40 * disc + grain, 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(255 * v - 30 * disc + grain, 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(128 + 100 * disc + grain, 0.0, 255.0));
      const double r = std::hypot(u - 0.5, v - 0.5);
      // Alpha falls off with the distance r from the centre. It is zero beyond 0.45 and full from
      // about 0.32 inward. Between those it is (0.45 - r) * 2000, so r = 0.4 gives 100. The
      // corners are therefore fully transparent.
      p[3] = !alpha     ? 255
             : r > 0.45 ? 0
                        : static_cast<std::uint8_t>(std::min(255.0, (0.45 - r) * 2000));
    }
  }
  return rgba;
}

std::string encodeJpeg(int width, int height) {
  const auto rgba = syntheticPicture(width, height, false);
  jpeg_compress_struct compress{};
  jpeg_error_mgr errors{};
  // With libjpeg's standard error manager, an error ends the process instead of returning to this
  // function.
  compress.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compress);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer and grows it as it writes. After jpeg_finish_compress it holds
  // size bytes; these are copied into the string and then released with free.
  jpeg_mem_dest(&compress, &buffer, &size);
  compress.image_width = width;
  compress.image_height = height;
  // in_color_space must be set before jpeg_set_defaults, which chooses its defaults from it. The
  // extended RGBA space lets the four-byte rows go in as they are, with the fourth byte ignored.
  compress.input_components = 4;
  compress.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&compress);
  jpeg_set_quality(&compress, 90, TRUE);
  jpeg_start_compress(&compress, TRUE);
  while (compress.next_scanline < compress.image_height) {
    // jpeg_write_scanlines takes a non-const row pointer, hence the cast. next_scanline advances
    // by one for each row written, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(rgba.data() + compress.next_scanline * width * 4);
    jpeg_write_scanlines(&compress, &row, 1);
  }
  jpeg_finish_compress(&compress);
  jpeg_destroy_compress(&compress);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// Write callback for libpng: the io pointer is the std::string handed to png_set_write_fn, and
// each chunk libpng produces is appended to it. No flush function is registered, since the target
// is memory.
void appendPng(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

std::string encodePng(int width, int height) {
  const auto rgba = syntheticPicture(width, height, true);
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &bytes, appendPng, nullptr);
  // Eight bits per channel, RGBA, not interlaced, which matches the rows syntheticPicture
  // produces.
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * width * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// Our whole path: decode with the decoders registered on the loader, compute the thumbnail size,
// then scale the decoded image in place. Any failure aborts the process rather than being timed as
// a fast result.
void ours(const repository::ImageLoader& loader, const std::string& bytes) {
  auto image = loader.load(repository::asBytes(bytes));
  if (!image) std::abort();
  const auto size = repository::thumbnailSize(image->width, image->height);
  if (!repository::resizeImage(*image, size.width, size.height)) std::abort();
  benchmark::DoNotOptimize(image->pixels.data());
}

// stb's closest equivalents: a box filter (area averaging) for opaque pictures, Mitchell with
// alpha-weighted channels for pictures with alpha, each in the picture's own channel count.
void reference(const std::string& bytes) {
  // Passing 0 as the desired channel count keeps the file's own count: 3 for the JPEG and 4 for
  // the PNG. That count then decides the filter below.
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                            static_cast<int>(bytes.size()), &width, &height, &channels, 0);
  if (!pixels) std::abort();
  const auto size = repository::thumbnailSize(width, height);
  // A stride of 0 tells stb_image_resize that the rows are tightly packed, which holds both for
  // stb_image's output and for this buffer.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size.width) * size.height * channels);
  const bool alpha = channels == 4;
  // Channel 3 is named as alpha with no flags, so stb weights the colours by alpha. Edges are
  // clamped and the colour space is linear, so no sRGB conversion is done.
  stbir_resize_uint8_generic(pixels, width, height, 0, out.data(), size.width, size.height, 0,
                             channels, alpha ? 3 : STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                             alpha ? STBIR_FILTER_MITCHELL : STBIR_FILTER_BOX,
                             STBIR_COLORSPACE_LINEAR, nullptr);
  benchmark::DoNotOptimize(out.data());
  stbi_image_free(pixels);
}

// One loader is built and given its decoders outside the loop, so registration is not timed. Each
// iteration times ours and then stb on the same bytes.
void sideBySide(benchmark::State& state, const std::string& bytes, const char* what) {
  repository::ImageLoader loader;
  loader.registerDecoder(repository::pngDecoder());
  loader.registerDecoder(repository::jpegDecoder());
  double ours_total = 0, stb_total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ours(loader, bytes);
    ours_total += repository::bench::secondsSince(start);
    start = std::chrono::steady_clock::now();
    reference(bytes);
    stb_total += repository::bench::secondsSince(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * ours_total / n;
  state.counters["stb_ms"] = 1000 * stb_total / n;
  // ours over stb: 12 ms against 15 ms gives 0.8. The target is met at 1.0 or below.
  state.counters["ratio"] = ours_total / stb_total;
  state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024;
  using repository::bench::figure;
  repository::bench::reportTarget(
      std::string("thumbnail decode and scale, ") + what + ", against stb_image + stb_image_resize",
      figure(1000 * ours_total / n, "ms", 1) + " (" + figure(ours_total / stb_total, "x", 2) + ")",
      "stb " + figure(1000 * stb_total / n, "ms", 1), "<= 1.0 x", ours_total <= stb_total);
}

void BM_Jpeg1920x1080(benchmark::State& state) {
  // Static, so the picture is generated and encoded once, on the first call, and never inside the
  // timed loop.
  static const std::string bytes = encodeJpeg(1920, 1080);
  sideBySide(state, bytes, "1920 x 1080 JPEG");
}
// The iteration count is fixed, so both libraries decode the same file the same number of times.
BENCHMARK(BM_Jpeg1920x1080)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_PngRgba1024x1024(benchmark::State& state) {
  static const std::string bytes = encodePng(1024, 1024);
  sideBySide(state, bytes, "1024 x 1024 RGBA PNG");
}
BENCHMARK(BM_PngRgba1024x1024)->Unit(benchmark::kMillisecond)->Iterations(40);

// The scaling alone, of pixels already in memory: each round scales a fresh copy (the copy is not
// timed), ours and then stb_image_resize's Mitchell filter with alpha-weighted channels.
void BM_ScaleLargestRgba(benchmark::State& state) {
  // The static_assert proves that 3906 is the tallest height the limits accept at the widest
  // allowed side: one more row is refused.
  constexpr int kWidth = repository::kMaxImageSide, kHeight = 3906;
  static_assert(repository::imageSizeAllowed(kWidth, kHeight) &&
                !repository::imageSizeAllowed(kWidth, kHeight + 1));
  Image source;
  source.width = kWidth;
  source.height = kHeight;
  source.has_alpha = true;
  source.pixels = syntheticPicture(kWidth, kHeight, true);
  const auto size = repository::thumbnailSize(kWidth, kHeight);
  // The output buffer is allocated once outside the loop, so stb's timed part is only the scaling.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size.width) * size.height * 4);
  double ours_total = 0, stb_total = 0;
  for (auto _ : state) {
    // At 16384 x 3906 x 4 the copy is about 244 MiB. It is needed because our scaler replaces the
    // image it is given.
    Image image = source;
    auto start = std::chrono::steady_clock::now();
    if (!repository::resizeImage(image, size.width, size.height)) std::abort();
    ours_total += repository::bench::secondsSince(start);
    benchmark::DoNotOptimize(image.pixels.data());
    start = std::chrono::steady_clock::now();
    // stb reads source.pixels directly; ours never touches the source, since it scaled the copy.
    stbir_resize_uint8_generic(source.pixels.data(), kWidth, kHeight, 0, out.data(), size.width,
                               size.height, 0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_MITCHELL,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    stb_total += repository::bench::secondsSince(start);
    benchmark::DoNotOptimize(out.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * ours_total / n;
  state.counters["stb_ms"] = 1000 * stb_total / n;
  using repository::bench::figure;
  // Per scale, in seconds: the target is the mean of ours over the three iterations staying under
  // 0.2 s.
  repository::bench::reportTarget(
      "scaling a 16384 x 3906 picture with alpha to 180 pixels", figure(ours_total / n, "s", 3),
      "stb " + figure(stb_total / n, "s", 3), "< 0.2 s", ours_total / n < 0.2);
}
BENCHMARK(BM_ScaleLargestRgba)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
