// Windows icons: a directory of pictures of several sizes, each a bitmap (colours plus a
// one-bit transparency mask, both in one bitmap of double height) or a whole PNG file. The
// largest picture is the one shown. Our own reader; every entry is checked against the bytes.

#include <algorithm>

#include "repository/platform/image_dib.h"

namespace repository {

namespace {

constexpr std::size_t kDirectoryHeader = 6;
constexpr std::size_t kEntrySize = 16;

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

struct Candidate {
  ByteSpan bytes;
  std::int64_t pixels = 0;
  int bit_count = 0;
};

// The size of an entry's picture from its own header, not from the directory, which icon
// writers are known to get wrong (0 stands for 256 there, and larger pictures do not fit).
std::optional<Candidate> inspect(ByteSpan entry) {
  std::int64_t width = 0, height = 0;
  int bit_count = 0;
  if (hasPngSignature(entry)) {
    if (entry.size() < 24) return std::nullopt;
    width = bigEndian32(entry.data() + 16);
    height = bigEndian32(entry.data() + 20);
    bit_count = 32;
  } else {
    const auto format = dib::readHeader(entry);
    if (!format) return std::nullopt;
    width = format->width;
    height = (format->height < 0 ? -format->height : format->height) / 2;
    bit_count = format->bit_count;
  }
  if (!imageSizeAllowed(width, height)) return std::nullopt;
  return Candidate{entry, width * height, bit_count};
}

// A bitmap entry: colours over the mask. Pictures whose pixels carry alpha ignore the mask.
std::optional<Image> decodeBitmap(ByteSpan entry) {
  const auto format = dib::readHeader(entry);
  if (!format || format->palette_end > entry.size()) return std::nullopt;
  const std::int64_t rows = (format->height < 0 ? -format->height : format->height) / 2;
  auto image = dib::decodePixels(*format, entry.subspan(format->palette_end), rows, true);
  if (!image || image->has_alpha) return image;
  if (format->compression != dib::kRgb && format->compression != dib::kBitfields) return image;

  const std::uint64_t mask_offset =
      format->palette_end + dib::rowStride(format->width, format->bit_count) * rows;
  const std::uint64_t mask_stride = dib::rowStride(format->width, 1);
  // An icon cut off after its colours is shown without transparency.
  if (mask_offset + mask_stride * rows > entry.size()) return image;
  const std::int64_t width = image->width;
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::uint8_t* mask = entry.data() + mask_offset + r * mask_stride;
    const std::int64_t y = format->height < 0 ? r : rows - 1 - r;
    std::uint8_t* row = image->pixels.data() + y * width * 4;
    for (std::int64_t x = 0; x < width; ++x) {
      if (mask[x / 8] & (0x80 >> (x % 8))) {
        row[x * 4 + 3] = 0;
        image->has_alpha = true;
      }
    }
  }
  return image;
}

class IcoDecoder final : public ImageDecoder {
 public:
  bool recognises(ByteSpan bytes) const override {
    return bytes.size() >= kDirectoryHeader && dib::u16(bytes.data()) == 0 &&
           dib::u16(bytes.data() + 2) == 1 && dib::u16(bytes.data() + 4) > 0;
  }

  std::optional<Image> decode(ByteSpan bytes) const override {
    if (!recognises(bytes)) return std::nullopt;
    const std::size_t count = dib::u16(bytes.data() + 4);
    if (bytes.size() < kDirectoryHeader + count * kEntrySize) return std::nullopt;
    std::optional<Candidate> best;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* entry = bytes.data() + kDirectoryHeader + i * kEntrySize;
      const std::uint64_t size = dib::u32(entry + 8), offset = dib::u32(entry + 12);
      if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) continue;
      const auto candidate = inspect(bytes.subspan(offset, size));
      if (!candidate) continue;
      if (!best || candidate->pixels > best->pixels ||
          (candidate->pixels == best->pixels && candidate->bit_count > best->bit_count))
        best = candidate;
    }
    if (!best) return std::nullopt;
    return hasPngSignature(best->bytes) ? pngDecoder().decode(best->bytes)
                                        : decodeBitmap(best->bytes);
  }
};

}  // namespace

const ImageDecoder& icoDecoder() {
  static const IcoDecoder decoder;
  return decoder;
}

}  // namespace repository
