#pragma once
// Pictures in memory and their loading. A picture is straight (not premultiplied) RGBA8, row after
// row; the loader recognises the format from the bytes alone, never from a file name, and anything
// it cannot decode in full, or that is larger than the limits below, is not a picture.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "repository/platform/text.h"

namespace repository {

struct Image {
  int width = 0;
  int height = 0;
  // Whether the picture came with transparency (an alpha channel, a transparent colour, an icon
  // mask). Without it every alpha value is 255.
  bool has_alpha = false;
  // width * height * 4 bytes: red, green, blue, alpha.
  std::vector<std::uint8_t> pixels;
};

// Larger pictures are refused before any memory is set aside for their pixels, so that a few
// bytes of header cannot ask for gigabytes.
inline constexpr int kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = 64'000'000;

// Whether a picture of that size may be decoded at all.
constexpr bool imageSizeAllowed(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

// An empty picture of that size, every pixel transparent black; nothing when the size is not
// allowed or the memory cannot be had.
std::optional<Image> allocateImage(int width, int height);

using ByteSpan = std::span<const std::uint8_t>;

// The size that a picture's header states, before any limit is applied.
struct StatedSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

inline ByteSpan asBytes(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// One picture format. Decoders hold no state and may be shared.
class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // Whether the bytes start with this format's signature.
  virtual bool recognises(ByteSpan bytes) const = 0;
  // The whole picture, or nothing when the bytes are not a complete picture of this format.
  virtual std::optional<Image> decode(ByteSpan bytes) const = 0;
  // The size that the header of the bytes states, whether the limits allow it or not; nothing
  // when this decoder cannot tell. Tells a picture that is too large from one that is broken.
  virtual std::optional<StatedSize> statedSize(ByteSpan) const { return std::nullopt; }
};

// Whether the bytes start with the eight-byte PNG signature: PNG files, and the PNG pictures
// inside icons.
bool hasPngSignature(ByteSpan bytes);

// The decoders of this module. BMP and ICO are built into every loader; PNG and JPEG are
// registered at start-up. An icon's PNG entries are always read, as part of the icon format.
const ImageDecoder& bmpDecoder();
const ImageDecoder& icoDecoder();
const ImageDecoder& pngDecoder();
const ImageDecoder& jpegDecoder();

// Picks the decoder by the picture's signature: the first registered decoder that recognises
// the bytes decides, and its failure is the loader's.
class ImageLoader {
 public:
  ImageLoader();

  // Adds a decoder after those known already; a decoder registered twice is kept once.
  void registerDecoder(const ImageDecoder& decoder);

  std::optional<Image> load(ByteSpan bytes) const;
  // A file larger than `maxBytes` is not read and counts as no picture.
  std::optional<Image> loadFile(TextView path, std::int64_t maxBytes) const;
  // The size stated by the header of the picture, told by the decoder that load() picks.
  std::optional<StatedSize> statedSize(ByteSpan bytes) const;

 private:
  std::vector<const ImageDecoder*> decoders_;
};

}  // namespace repository
