#pragma once
// Draws the cells of the mod list as the style's own item painting does, background, selection,
// focus frame and text elided at the right, but lays out a cell's text once where the style lays
// it out three times (for its size, for its elision and for drawing). The list repaints every
// visible cell after each keystroke, and laying out text is most of what that costs.

#include <QStyledItemDelegate>

namespace repository {

class RowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace repository
