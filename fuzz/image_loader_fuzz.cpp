// Loads arbitrary bytes as a thumbnail would be loaded (every decoder registered, the format
// chosen by content) and scales what loads to the thumbnail width. Pictures over 65,536 pixels are
// left to the unit tests (see picture_limit.h).

#include <cstdint>

#include "fuzz/picture_limit.h"
#include "repository/platform/image.h"
#include "repository/platform/image_scale.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const repository::ImageLoader loader = [] {
    repository::ImageLoader l;
    l.registerDecoder(repository::pngDecoder());
    l.registerDecoder(repository::jpegDecoder());
    return l;
  }();
  const repository::ByteSpan bytes(data, size);
  if (repository::fuzz::tooLargeToFuzz(loader.statedSize(bytes)) ||
      repository::fuzz::iconTooLargeToFuzz(bytes))
    return 0;
  auto image = loader.load(bytes);
  if (!image || image->width <= repository::kThumbnailWidth) return 0;
  const auto target = repository::thumbnailSize(image->width, image->height);
  if (!repository::resizeImage(*image, target.width, target.height) ||
      image->width != repository::kThumbnailWidth || image->height < 1 ||
      image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * 4)
    __builtin_trap();
  return 0;
}
