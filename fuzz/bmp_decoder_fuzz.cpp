// Feeds arbitrary bytes to the BMP decoder: whatever it returns must be a whole picture within
// the size limits.

#include <cstdint>

#include "repository/platform/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = repository::bmpDecoder().decode({data, size});
  if (image && (!repository::imageSizeAllowed(image->width, image->height) ||
                image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * 4))
    __builtin_trap();
  return 0;
}
