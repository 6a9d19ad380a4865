// Our own bitmap reader: no library reads BMP and icon bitmaps with the checks we need on every
// size and offset of a file that came from the network.

#include "repository/platform/image_dib.h"

#include <bit>
#include <cstring>

namespace repository::dib {

namespace {

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kOs2HeaderSize = 64;

// One colour channel of a masked 16- or 32-bit pixel, widened or narrowed to eight bits.
class Channel {
 public:
  explicit Channel(std::uint32_t mask)
      : mask_(mask), shift_(mask ? std::countr_zero(mask) : 0), max_(mask ? mask >> shift_ : 1) {}
  bool present() const { return mask_ != 0; }
  std::uint8_t operator()(std::uint32_t pixel) const {
    const std::uint64_t value = (pixel & mask_) >> shift_;
    return static_cast<std::uint8_t>((value * 255 + max_ / 2) / max_);
  }

 private:
  std::uint32_t mask_;
  int shift_;
  std::uint64_t max_;
};

bool validCombination(int bit_count, std::uint32_t compression) {
  switch (compression) {
    case kRgb:
      return bit_count == 1 || bit_count == 4 || bit_count == 8 || bit_count == 16 ||
             bit_count == 24 || bit_count == 32;
    case kRle8:
      return bit_count == 8;
    case kRle4:
      return bit_count == 4;
    case kBitfields:
    case kAlphaBitfields:
      return bit_count == 16 || bit_count == 32;
    default:
      return false;  // embedded JPEG or PNG, OS/2 Huffman or RLE24
  }
}

void decodeRow(const Format& format, const std::uint8_t* src, std::uint8_t* dst, std::int64_t width,
               bool rgb32_alpha) {
  const int bits = format.bit_count;
  if (bits <= 8) {
    const int per_byte = 8 / bits;
    const unsigned index_mask = (1u << bits) - 1;
    for (std::int64_t x = 0; x < width; ++x) {
      const int shift = 8 - bits * static_cast<int>(x % per_byte + 1);
      const unsigned index = (src[x / per_byte] >> shift) & index_mask;
      std::memcpy(dst + x * 4, format.palette[index].data(), 4);
    }
  } else if (bits == 24) {
    for (std::int64_t x = 0; x < width; ++x, src += 3, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = 255;
    }
  } else if (bits == 32 && format.compression == kRgb) {
    for (std::int64_t x = 0; x < width; ++x, src += 4, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = rgb32_alpha ? src[3] : 255;
    }
  } else {
    const Channel red(format.masks[0]), green(format.masks[1]), blue(format.masks[2]),
        alpha(format.masks[3]);
    const int bytes = bits / 8;
    for (std::int64_t x = 0; x < width; ++x, src += bytes, dst += 4) {
      const std::uint32_t pixel = bytes == 2 ? u16(src) : u32(src);
      dst[0] = red(pixel);
      dst[1] = green(pixel);
      dst[2] = blue(pixel);
      dst[3] = alpha.present() ? alpha(pixel) : 255;
    }
  }
}

// Bytes that uncompressed rows take; the padding of the last row may be missing, its pixels
// may not.
std::uint64_t storedSize(const Format& format, std::int64_t rows) {
  const auto width = static_cast<std::uint64_t>(format.width);
  const std::uint64_t last_row = (width * format.bit_count + 7) / 8;
  return rowStride(format.width, format.bit_count) * static_cast<std::uint64_t>(rows - 1) +
         last_row;
}

// The caller has checked that `data` holds storedSize bytes.
void decodeRows(const Format& format, ByteSpan data, bool rgb32_alpha, Image& image) {
  const std::int64_t width = image.width, rows = image.height;
  const std::uint64_t stride = rowStride(width, format.bit_count);
  const bool top_down = format.height < 0;
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::int64_t y = top_down ? r : rows - 1 - r;
    decodeRow(format, data.data() + r * stride, image.pixels.data() + y * width * 4, width,
              rgb32_alpha);
  }
}

// Run-length coded rows: runs of one index (two alternating indices for RLE4), literal runs
// padded to a 16-bit boundary, and escapes for the end of a line, of the picture, and a jump.
bool decodeRunLengths(const Format& format, ByteSpan data, Image& image) {
  const bool four_bit = format.compression == kRle4;
  const std::int64_t width = image.width, rows = image.height;
  const bool top_down = format.height < 0;
  std::int64_t x = 0, row = 0;
  const auto put = [&](unsigned index) {
    if (x < width) {
      const std::int64_t y = top_down ? row : rows - 1 - row;
      std::memcpy(image.pixels.data() + (y * width + x) * 4, format.palette[index].data(), 4);
    }
    ++x;
  };
  std::size_t pos = 0;
  while (row < rows) {
    if (data.size() - pos < 2) return false;  // cut short before the end of the picture
    const unsigned count = data[pos], value = data[pos + 1];
    pos += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i)
        put(four_bit ? ((i & 1) ? value & 15 : value >> 4) : value);
    } else if (value == 0) {
      x = 0;
      ++row;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (data.size() - pos < 2) return false;
      x += data[pos];
      row += data[pos + 1];
      pos += 2;
    } else {
      const std::size_t bytes = four_bit ? (value + 1) / 2 : value;
      if (data.size() - pos < bytes) return false;
      for (unsigned i = 0; i < value; ++i) {
        const unsigned byte = data[pos + (four_bit ? i / 2 : i)];
        put(four_bit ? ((i & 1) ? byte & 15 : byte >> 4) : byte);
      }
      pos += std::min(data.size() - pos, bytes + (bytes & 1));
    }
  }
  return true;
}

}  // namespace

std::uint64_t rowStride(std::int64_t width, int bit_count) {
  return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bit_count) + 31) / 32 * 4;
}

std::optional<Format> readHeader(ByteSpan dib) {
  if (dib.size() < 4) return std::nullopt;
  const std::uint8_t* p = dib.data();
  const std::uint32_t size = u32(p);
  Format format;
  for (auto& entry : format.palette)
    entry = {0, 0, 0, 255};
  std::uint64_t palette_offset = size;
  std::uint64_t colours_used = 0;
  int entry_size = 4;
  if (size == kCoreHeaderSize) {
    if (dib.size() < kCoreHeaderSize) return std::nullopt;
    format.width = u16(p + 4);
    format.height = u16(p + 6);
    format.bit_count = u16(p + 10);
    entry_size = 3;
    if (format.bit_count == 16 || format.bit_count == 32) return std::nullopt;
  } else if (size >= kInfoHeaderSize && size <= dib.size()) {
    format.width = static_cast<std::int32_t>(u32(p + 4));
    format.height = static_cast<std::int32_t>(u32(p + 8));
    format.bit_count = u16(p + 14);
    format.compression = u32(p + 16);
    colours_used = u32(p + 32);
    if (size == kOs2HeaderSize && format.compression != kRgb && format.compression != kRle8 &&
        format.compression != kRle4)
      return std::nullopt;  // the same numbers mean Huffman and RLE24 there
    if (format.compression == kBitfields || format.compression == kAlphaBitfields) {
      // From the 52-byte header on the masks are part of it; before, they follow it.
      const int count = format.compression == kAlphaBitfields || size >= 56 ? 4 : 3;
      const std::uint64_t at = size >= 52 ? 40 : size;
      if (size < 52) palette_offset += 4 * static_cast<std::uint64_t>(count);
      if (dib.size() < at + 4 * static_cast<std::uint64_t>(count)) return std::nullopt;
      for (int i = 0; i < count; ++i)
        format.masks[i] = u32(p + at + 4 * i);
    }
  } else {
    return std::nullopt;
  }
  if (format.width <= 0 || format.height == 0 ||
      !validCombination(format.bit_count, format.compression))
    return std::nullopt;
  if (format.compression == kRgb && format.bit_count == 16)
    format.masks = {0x7C00, 0x03E0, 0x001F, 0};
  if (format.compression == kRgb && format.bit_count == 32)
    format.masks = {0xFF0000, 0xFF00, 0xFF, 0};

  if (format.bit_count <= 8) {
    const std::uint64_t most = 1u << format.bit_count;
    if (colours_used == 0) colours_used = most;
    if (colours_used > most) return std::nullopt;
  }
  format.palette_end = palette_offset + colours_used * entry_size;
  if (format.bit_count <= 8) {
    if (format.palette_end > dib.size()) return std::nullopt;
    for (std::uint64_t i = 0; i < colours_used; ++i) {
      const std::uint8_t* entry = p + palette_offset + i * entry_size;
      format.palette[i] = {entry[2], entry[1], entry[0], 255};
    }
  }
  return format;
}

std::optional<Image> decodePixels(const Format& format, ByteSpan data, std::int64_t rows,
                                  bool rgb32_alpha) {
  if (!imageSizeAllowed(format.width, rows)) return std::nullopt;
  const bool run_lengths = format.compression == kRle8 || format.compression == kRle4;
  // A short file claiming a large picture is refused before its pixels are allocated.
  if (!run_lengths && data.size() < storedSize(format, rows)) return std::nullopt;
  auto image = allocateImage(static_cast<int>(format.width), static_cast<int>(rows));
  if (!image) return std::nullopt;
  if (!run_lengths)
    decodeRows(format, data, rgb32_alpha, *image);
  else if (!decodeRunLengths(format, data, *image))
    return std::nullopt;

  const bool alpha_stored = run_lengths || format.masks[3] != 0 ||
                            (rgb32_alpha && format.bit_count == 32 && format.compression == kRgb);
  if (!alpha_stored) return image;
  bool any_visible = false, any_transparent = false;
  for (std::size_t i = 3; i < image->pixels.size(); i += 4) {
    any_visible |= image->pixels[i] != 0;
    any_transparent |= image->pixels[i] != 255;
  }
  // Many writers leave the alpha of 32-bit pixels at zero: such a picture is meant opaque.
  if (!any_visible && !run_lengths) {
    for (std::size_t i = 3; i < image->pixels.size(); i += 4)
      image->pixels[i] = 255;
    return image;
  }
  image->has_alpha = run_lengths ? any_transparent : true;
  return image;
}

}  // namespace repository::dib
