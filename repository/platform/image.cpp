/*
 * Makes empty pictures and loads pictures by handing the bytes to the first decoder, in
 * registration order, whose signature test accepts them. BMP and ICO come first; later
 * registrations are appended once each. load and statedSize walk the same list, so a stated size
 * always comes from the decoder that load would use, and a failed allocation becomes no picture
 * rather than an exception.
 */
#include "repository/platform/image.h"

#include <algorithm>
#include <new>

#include "repository/platform/files.h"

namespace repository {

std::optional<Image> allocateImage(int width, int height) {
  // Checked before multiplying: within the limits, width * height * 4 is at most 256,000,000
  // bytes.
  if (!imageSizeAllowed(width, height)) return std::nullopt;
  try {
    Image image;
    image.width = width;
    image.height = height;
    // resize zero-fills, which makes every pixel transparent black.
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    return image;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

ImageLoader::ImageLoader() : decoders_{&bmpDecoder(), &icoDecoder()} {}

void ImageLoader::registerDecoder(const ImageDecoder& decoder) {
  // Compares addresses, so only the same decoder object counts as a duplicate.
  if (std::find(decoders_.begin(), decoders_.end(), &decoder) == decoders_.end())
    decoders_.push_back(&decoder);
}

std::optional<Image> ImageLoader::load(ByteSpan bytes) const {
  for (const ImageDecoder* decoder : decoders_) {
    if (!decoder->recognises(bytes)) continue;
    // A decoder's own allocations (tables, rows) are as fallible as the pixels; none of them
    // may escape as an exception.
    try {
      // The first decoder that recognises the bytes decides: if it fails, no later decoder is
      // tried.
      auto image = decoder->decode(bytes);
      // A decoder whose buffer disagrees with its stated size is refused, so callers may index all
      // width * height * 4 bytes.
      if (image && image->pixels.size() != static_cast<std::size_t>(image->width) *
                                               static_cast<std::size_t>(image->height) * 4)
        return std::nullopt;
      return image;
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<StatedSize> ImageLoader::statedSize(ByteSpan bytes) const {
  for (const ImageDecoder* decoder : decoders_)
    if (decoder->recognises(bytes)) return decoder->statedSize(bytes);
  return std::nullopt;
}

std::optional<Image> ImageLoader::loadFile(TextView path, std::int64_t maxBytes) const {
  const auto bytes = readFile(path, maxBytes);
  if (!bytes) return std::nullopt;
  return load(asBytes(*bytes));
}

}  // namespace repository
