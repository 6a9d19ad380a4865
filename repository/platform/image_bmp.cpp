// BMP files: a 14-byte file header in front of a bitmap whose pixels start where the file
// header says. Our own reader (see image_dib.h).

#include "repository/platform/image_dib.h"

namespace repository {

namespace {

constexpr std::size_t kFileHeaderSize = 14;

class BmpDecoder final : public ImageDecoder {
 public:
  bool recognises(ByteSpan bytes) const override {
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
  }

  std::optional<Image> decode(ByteSpan bytes) const override {
    if (bytes.size() < kFileHeaderSize) return std::nullopt;
    const ByteSpan dib = bytes.subspan(kFileHeaderSize);
    const auto format = dib::readHeader(dib);
    if (!format) return std::nullopt;
    std::uint64_t pixels = dib::u32(bytes.data() + 10);
    // Some writers leave the offset at zero; the pixels then follow the palette.
    if (pixels == 0) pixels = kFileHeaderSize + format->palette_end;
    if (pixels < kFileHeaderSize || pixels > bytes.size()) return std::nullopt;
    const std::int64_t rows = format->height < 0 ? -format->height : format->height;
    return dib::decodePixels(*format, bytes.subspan(pixels), rows, false);
  }

  std::optional<StatedSize> statedSize(ByteSpan bytes) const override {
    if (bytes.size() < kFileHeaderSize) return std::nullopt;
    const auto format = dib::readHeader(bytes.subspan(kFileHeaderSize));
    if (!format) return std::nullopt;
    return StatedSize{format->width, format->height < 0 ? -format->height : format->height};
  }
};

}  // namespace

const ImageDecoder& bmpDecoder() {
  static const BmpDecoder decoder;
  return decoder;
}

}  // namespace repository
