// Feeds arbitrary bytes to the icon decoder (bitmap and PNG entries): whatever it returns must be
// a whole picture within the size limits. Icons with an entry over 65,536 pixels are left to the
// unit tests (see picture_limit.h).

#include <cstdint>

#include "fuzz/picture_limit.h"
#include "repository/platform/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const repository::ByteSpan bytes(data, size);
  if (repository::fuzz::iconTooLargeToFuzz(bytes)) return 0;
  const auto image = repository::icoDecoder().decode(bytes);
  if (image && (!repository::imageSizeAllowed(image->width, image->height) ||
                image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * 4))
    __builtin_trap();
  return 0;
}
