#include "app/scroll_bar.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

namespace repository {

namespace {
// The tallest strip, in device pixels, that Qt paints on the painting thread alone.
constexpr int kStripPixels = 64;
}  // namespace

// Strips give the same pixels as one piece where the style draws every pixel of the scroll bar
// the same whatever lies under it, and strip edges fall on whole device pixels. Hovered and
// pressed parts are drawn as such, and only QScrollBar knows which they are.
bool StripPaintedScrollBar::paintsInStrips() const {
  const qreal ratio = devicePixelRatioF();
  return style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 && ratio >= 1 &&
         ratio == std::floor(ratio) && ratio <= kStripPixels && !underMouse() && !isSliderDown() &&
         QGuiApplication::mouseButtons() == Qt::NoButton;
}

void StripPaintedScrollBar::paintEvent(QPaintEvent* event) {
  if (!paintsInStrips()) {
    QScrollBar::paintEvent(event);
    return;
  }
  // What QScrollBar draws with no part hovered or pressed.
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_All;
  option.activeSubControls = QStyle::SC_None;

  const qreal ratio = devicePixelRatioF();
  const int stripHeight = kStripPixels / static_cast<int>(ratio);
  const QRect area = event->rect();
  QPainter painter(this);
  for (int top = area.top(); top <= area.bottom(); top += stripHeight) {
    const int rows = std::min(stripHeight, area.bottom() + 1 - top);
    QImage strip(QSize(width(), rows) * ratio, QImage::Format_ARGB32_Premultiplied);
    strip.setDevicePixelRatio(ratio);
    strip.fill(Qt::transparent);
    QPainter stripPainter(&strip);
    // Clipped, lines are cut to the strip before they are drawn.
    stripPainter.setClipRect(QRect(0, 0, width(), rows));
    stripPainter.translate(0, -top);
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &stripPainter, this);
    stripPainter.end();
    painter.drawImage(QPoint(0, top), strip);
  }
}

}  // namespace repository
