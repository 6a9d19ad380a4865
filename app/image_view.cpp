#include "app/image_view.h"

#include <QPainter>
#include <cstring>

#include "repository/platform/image.h"

namespace repository {

QImage toQImage(const Image& picture) {
  if (picture.width <= 0 || picture.height <= 0) return {};
  const auto bytesPerRow = static_cast<std::size_t>(picture.width) * 4;
  if (picture.pixels.size() != bytesPerRow * static_cast<std::size_t>(picture.height)) return {};
  // Without transparency every alpha is 255, and the opaque format draws faster.
  QImage image(picture.width, picture.height,
               picture.has_alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
  if (image.isNull()) return {};
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(image.scanLine(y),
                picture.pixels.data() + bytesPerRow * static_cast<std::size_t>(y), bytesPerRow);
  return image;
}

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // Not filled: Qt draws the window background first, which is what transparent pixels show.
  setAutoFillBackground(false);
}

void ImageView::setPicture(QImage picture) {
  if (picture.isNull()) return;
  picture_ = std::move(picture);
  resize(picture_.size());
  update();
}

void ImageView::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
}

}  // namespace repository
