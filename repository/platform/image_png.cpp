// PNG through libpng: every colour type and bit depth becomes straight RGBA8; a transparent
// colour or palette alpha (tRNS) becomes the alpha channel; 16-bit samples are scaled to 8.
//
// libpng reports errors by longjmp. The frame that calls setjmp holds no object with a
// destructor, so nothing is skipped: everything the decoding allocates lives in a PngRead that
// the caller owns and destroys on every path.

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "repository/platform/image.h"

namespace repository {

namespace {

struct PngRead {
  PngRead() = default;
  PngRead(const PngRead&) = delete;
  PngRead& operator=(const PngRead&) = delete;
  ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }

  png_structp png = nullptr;
  png_infop info = nullptr;
  ByteSpan bytes;
  std::size_t offset = 0;
  std::optional<Image> image;
  std::vector<png_bytep> rows;
};

void readBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
  if (length > read->bytes.size() - read->offset) png_error(png, "file cut short");
  std::memcpy(out, read->bytes.data() + read->offset, length);
  read->offset += length;
}

[[noreturn]] void onError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// Damage to ancillary chunks only loses that chunk; libpng goes on and so do we, quietly.
void onWarning(png_structp, png_const_charp) {}

bool decodeInto(PngRead& read) {
  if (setjmp(png_jmpbuf(read.png))) return false;
  png_set_read_fn(read.png, &read, readBytes);
  png_set_user_limits(read.png, kMaxImageSide, kMaxImageSide);
  png_read_info(read.png, read.info);

  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  png_get_IHDR(read.png, read.info, &width, &height, &bit_depth, &colour_type, nullptr, nullptr,
               nullptr);
  if (!imageSizeAllowed(width, height)) return false;
  // Deflate expands data at most 1032-fold: a file too short to hold every row cannot be a
  // whole picture, and is refused before its pixels are allocated.
  const std::uint64_t row_bytes =
      (static_cast<std::uint64_t>(width) * png_get_channels(read.png, read.info) * bit_depth + 7) /
      8;
  if (static_cast<std::uint64_t>(read.bytes.size()) * 1032 < row_bytes * height) return false;

  const bool transparent_colour = png_get_valid(read.png, read.info, PNG_INFO_tRNS) != 0;
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(read.png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(read.png);
  if (transparent_colour) png_set_tRNS_to_alpha(read.png);
  if (bit_depth == 16) png_set_scale_16(read.png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(read.png);
  const bool alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0 || transparent_colour;
  if (!alpha) png_set_filler(read.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(read.png);
  png_read_update_info(read.png, read.info);
  if (png_get_rowbytes(read.png, read.info) != static_cast<png_size_t>(width) * 4) return false;

  read.image = allocateImage(static_cast<int>(width), static_cast<int>(height));
  if (!read.image) return false;
  read.image->has_alpha = alpha;
  read.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    read.rows[y] = read.image->pixels.data() + static_cast<std::size_t>(y) * width * 4;
  png_read_image(read.png, read.rows.data());
  return true;
}

class PngDecoder final : public ImageDecoder {
 public:
  bool recognises(ByteSpan bytes) const override { return hasPngSignature(bytes); }

  std::optional<Image> decode(ByteSpan bytes) const override {
    PngRead read;
    read.bytes = bytes;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!read.png) return std::nullopt;
    read.info = png_create_info_struct(read.png);
    if (!read.info || !decodeInto(read)) return std::nullopt;
    return std::move(read.image);
  }

  // The first chunk of every PNG file is its header, IHDR, whose first fields are the width
  // and the height (big-endian); libpng itself refuses to read one beyond the limits.
  std::optional<StatedSize> statedSize(ByteSpan bytes) const override {
    if (!hasPngSignature(bytes) || bytes.size() < 24 ||
        std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
      return std::nullopt;
    const auto field = [&](std::size_t at) {
      return static_cast<std::int64_t>((std::uint32_t{bytes[at]} << 24) |
                                       (std::uint32_t{bytes[at + 1]} << 16) |
                                       (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3]);
    };
    return StatedSize{field(16), field(20)};
  }
};

}  // namespace

bool hasPngSignature(ByteSpan bytes) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= sizeof kSignature &&
         std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

const ImageDecoder& pngDecoder() {
  static const PngDecoder decoder;
  return decoder;
}

}  // namespace repository
