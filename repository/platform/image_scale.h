#pragma once
// Scaling pictures down to the width of the thumbnail view. Every pixel of a result is a
// weighted average of the source pixels around it: pictures without alpha are area-averaged,
// pictures with alpha are resampled with a Mitchell-Netravali cubic in all four channels.

#include "repository/platform/image.h"

namespace repository {

inline constexpr int kThumbnailWidth = 180;

struct ImageSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The size a picture is shown at: a picture wider than kThumbnailWidth becomes that wide, its
// height in proportion, each product rounded to the nearest integer with halves to the even
// one, and never less than 1; narrower pictures keep their size.
ImageSize thumbnailSize(int width, int height);

// Resizes `image` in place to `width` x `height`. Without alpha each result pixel is the
// average colour of the source area it covers (partly covered pixels by their share); with
// alpha the four channels are filtered with a Mitchell-Netravali cubic (B = C = 1/3) widened by
// the scale factor, fully transparent pixels counting as transparent white so that no dark
// fringe grows around opaque parts. Along an axis that shrinks sixteen times or more, the cubic
// weighs blocks of pixels (at least eight per result pixel) by their average, which keeps the
// result within two levels and spares reading each pixel sixteen times. False, with the picture
// unchanged, when the size is not allowed or memory runs out.
bool resizeImage(Image& image, int width, int height);

}  // namespace repository
