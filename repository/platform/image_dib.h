#pragma once
// Device-independent bitmaps, the pixel store shared by BMP files and the bitmap entries of
// icons: the header (Windows info headers of every version and the OS/2 core header), masks,
// palette and pixel rows. Our own reader; every size and offset is checked against the bytes.

#include <array>
#include <cstdint>
#include <optional>

#include "repository/platform/image.h"

namespace repository::dib {

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,
  kAlphaBitfields = 6,
};

struct Format {
  std::int64_t width = 0;
  // As stored; a negative height means rows run from the top down.
  std::int64_t height = 0;
  int bit_count = 0;
  std::uint32_t compression = kRgb;
  // Red, green, blue and alpha masks of 16- and 32-bit pixels; an alpha mask of 0 means opaque.
  std::array<std::uint32_t, 4> masks{};
  // Up to 256 colours as red, green, blue, alpha; missing entries are opaque black.
  std::array<std::array<std::uint8_t, 4>, 256> palette{};
  // Offset, from the start of the header, of the first byte after header, masks and palette:
  // where an icon's pixels begin.
  std::uint64_t palette_end = 0;
};

// Reads the header at the start of `dib`, which runs to the end of the available bytes.
std::optional<Format> readHeader(ByteSpan dib);

// Bytes per stored row of uncompressed pixels.
std::uint64_t rowStride(std::int64_t width, int bit_count);

// Decodes `rows` rows of pixels from `data` (which starts at the first pixel and runs to the
// end of the available bytes). With `rgb32_alpha` the fourth byte of 32-bit pixels without masks
// is alpha, as in icons. Pixels that a run-length coding skips are transparent.
std::optional<Image> decodePixels(const Format& format, ByteSpan data, std::int64_t rows,
                                  bool rgb32_alpha);

// Little-endian fields; the caller has checked that they are inside the bytes.
inline std::uint16_t u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace repository::dib
