#pragma once
// What the picture fuzz targets leave to the unit tests: pictures whose header states more than
// 65,536 pixels while the limits allow them. In the fuzz build, decoding a picture costs about
// 40 ns a pixel and scaling it about 140 ns more, so one of 16384 x 3906 pixels took seconds and
// even one megapixel 40 to 180 ms, where most inputs take well under a millisecond: a run spent
// its time on a few such inputs. Our decoders and the scaler take every branch on pictures of this
// size (the scaler's blocks need a reduction by 16: 2880 x 22 pixels, say); beyond it only the
// time grows. tests/image_decoders_test.cpp decodes and tests/image_scale_test.cpp scales the
// largest pictures the limits allow. Pictures beyond the limits are still fuzzed: they are
// refused from their header.

#include <cstdint>
#include <optional>

#include "repository/platform/image.h"
#include "repository/platform/image_dib.h"

namespace repository::fuzz {

inline constexpr std::int64_t kMostFuzzedPixels = std::int64_t{1} << 16;

inline bool tooLargeToFuzz(std::int64_t width, std::int64_t height) {
  return imageSizeAllowed(width, height) && width * height > kMostFuzzedPixels;
}

inline bool tooLargeToFuzz(const std::optional<StatedSize>& stated) {
  return stated && tooLargeToFuzz(stated->width, stated->height);
}

// An icon is too large when any of its entries is: the icon decoder shows the largest entry that
// the limits allow. Each entry's size comes from its own header, as the decoder takes it.
inline bool iconTooLargeToFuzz(ByteSpan bytes) {
  if (!icoDecoder().recognises(bytes)) return false;
  const std::size_t count = dib::u16(bytes.data() + 4);
  for (std::size_t i = 0; i < count && 6 + (i + 1) * 16 <= bytes.size(); ++i) {
    const std::uint8_t* entry = bytes.data() + 6 + i * 16;
    const std::uint64_t size = dib::u32(entry + 8), offset = dib::u32(entry + 12);
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) continue;
    const ByteSpan picture = bytes.subspan(offset, size);
    if (hasPngSignature(picture)) {
      if (picture.size() < 24) continue;
      const auto bigEndian = [&](std::size_t at) {
        return (std::int64_t{picture[at]} << 24) | (std::int64_t{picture[at + 1]} << 16) |
               (std::int64_t{picture[at + 2]} << 8) | picture[at + 3];
      };
      if (tooLargeToFuzz(bigEndian(16), bigEndian(20))) return true;
    } else if (const auto format = dib::readHeader(picture)) {
      const std::int64_t rows = (format->height < 0 ? -format->height : format->height) / 2;
      if (tooLargeToFuzz(format->width, rows)) return true;
    }
  }
  return false;
}

}  // namespace repository::fuzz
