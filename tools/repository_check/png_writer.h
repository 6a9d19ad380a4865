#pragma once
// Pictures written out as PNG through libpng's write API, for embedding in a page as data URIs.

#include <optional>
#include <string>
#include <string_view>

#include "repository/platform/image.h"

namespace repository::check {

// The PNG file of `image`: RGBA when it has transparency, RGB otherwise. Nothing when libpng
// fails or memory runs out.
std::optional<std::string> encodePng(const Image& image);

// Standard base64 with padding.
std::string base64(std::string_view bytes);

}  // namespace repository::check
