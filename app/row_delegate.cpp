#include "app/row_delegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <utility>

namespace repository {

namespace {

// Text that the quick way below draws exactly as the style would: one line, no string of
// alternative lengths (U+009C), and a cell with nothing but text in a left-to-right view. The
// cell with the focus is left to the style, which draws the focus frame over the text: there is
// one such cell at most.
bool plainOneLineCell(const QStyleOptionViewItem& option) {
  constexpr auto kOtherParts = QStyleOptionViewItem::WrapText |
                               QStyleOptionViewItem::HasCheckIndicator |
                               QStyleOptionViewItem::HasDecoration;
  if (option.features & kOtherParts) return false;
  if (option.state & (QStyle::State_Editing | QStyle::State_HasFocus)) return false;
  if (option.direction != Qt::LeftToRight) return false;
  for (const QChar c : option.text)
    if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QChar(0x9C) ||
        c == u'\n' || c == u'\r')
      return false;
  return true;
}

// One line of `layout` at the origin, `width` wide, as the style lays out a cell's text.
void layOutOneLine(QTextLayout& layout, int width) {
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(width);
  line.setPosition(QPointF(0, 0));
  layout.endLayout();
}

}  // namespace

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  if (cell.text.isEmpty() || !plainOneLineCell(cell)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const QWidget* widget = cell.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();

  // Background and selection, by the style itself; only the text is left out.
  const QString text = std::exchange(cell.text, QString());
  style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

  // The text as the style places it: inset by the focus frame's margin and one pixel, centred
  // vertically, elided where it is wider than the cell.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect textRect = cell.rect.adjusted(margin, 0, -margin, 0);
  QTextOption textOption;
  textOption.setWrapMode(QTextOption::ManualWrap);
  textOption.setTextDirection(cell.direction);
  textOption.setAlignment(QStyle::visualAlignment(cell.direction, cell.displayAlignment));

  QTextLayout layout(text, cell.font);
  layout.setTextOption(textOption);
  layOutOneLine(layout, textRect.width());
  const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, cell.displayAlignment,
                                           layout.boundingRect().size().toSize(), textRect);
  const QPointF position(textRect.x(), placed.top());
  QTextLayout elided;
  const QTextLayout* shown = &layout;
  if (layout.lineAt(0).naturalTextWidth() > textRect.width()) {
    elided.setText(QFontMetrics(cell.font).elidedText(text, cell.textElideMode, textRect.width()));
    elided.setFont(cell.font);
    elided.setTextOption(textOption);
    layOutOneLine(elided, textRect.width());
    shown = &elided;
  }

  QPalette::ColorGroup group =
      cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  if (group == QPalette::Normal && !(cell.state & QStyle::State_Active)) group = QPalette::Inactive;
  painter->save();
  painter->setClipRect(cell.rect);
  painter->setPen(cell.palette.color(
      group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
  shown->draw(painter, position);
  painter->restore();
}

}  // namespace repository
