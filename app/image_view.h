#pragma once
// The image view of the test window: shows one picture at its natural size from its top-left
// corner and takes the picture's size, so the window repaints what a larger earlier picture
// covered. Transparent parts show the window background. It keeps its picture until the next.

#include <QImage>
#include <QWidget>

namespace repository {

struct Image;

// A copy of a straight-alpha RGBA8 picture as a Qt image; a null image when the picture is empty
// or its pixels do not match its size.
QImage toQImage(const Image& picture);

class ImageView final : public QWidget {
 public:
  explicit ImageView(QWidget* parent);

  // A null image changes nothing.
  void setPicture(QImage picture);
  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

}  // namespace repository
