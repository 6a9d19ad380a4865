#pragma once
// The list's scroll bar. It looks and behaves as the style's own, and paints faster at rest.
//
// Qt's raster painting hands each fill or line of more than about a hundred spans (pieces of a
// scanline) to its thread pool in pieces, and waits for them. The pieces of a scroll bar's groove
// and frame are a few pixels wide, so each hand-over costs far more than the painting it hands
// over: on two cores, a refill of the list spent about three milliseconds waiting for them. At
// rest (neither hovered nor pressed), this scroll bar draws the Fusion style's scroll bar in
// strips of 64 device pixels, each into an image of its own with a clip that cuts lines to it
// before they are drawn, and lays the strips on the widget: the same pixels, nothing handed over.
// Hovered or pressed, in another style, or at a fractional device pixel ratio, it paints as
// QScrollBar does.

#include <QScrollBar>

namespace repository {

class StripPaintedScrollBar final : public QScrollBar {
 public:
  StripPaintedScrollBar(Qt::Orientation orientation, QWidget* parent)
      : QScrollBar(orientation, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool paintsInStrips() const;
};

}  // namespace repository
