/*
 * Maps the module's numbered window and gadget calls onto the Qt test window. Each call first
 * checks that its number names the window or a control that exists, and otherwise does nothing, so
 * calls made before the controls are built, or while window_ is null, are dropped. List calls
 * reach the ListModel only for gadget 0 once the list view exists; pictures reach only the image
 * view.
 */
#include "app/qt_gui.h"

namespace repository {

bool QtGui::isWindow(int window) {
  return window == kWindow && window_;
}

bool QtGui::isGadget(int gadget) {
  return window_ && window_->gadget(gadget);
}

ListModel* QtGui::list(int gadget) {
  if (gadget != kListView || !window_ || !window_->listView()) return nullptr;
  return &window_->listModel();
}

void QtGui::removeAllRows(int gadget) {
  if (ListModel* model = list(gadget)) model->removeAllRows();
}

void QtGui::removeColumn(int gadget, int position) {
  if (ListModel* model = list(gadget)) model->removeColumn(position);
}

void QtGui::insertColumn(int gadget, int position, TextView title, int width) {
  if (ListModel* model = list(gadget)) model->insertColumn(position, title, width);
}

void QtGui::insertColumns(int gadget, int position, std::span<const Heading> columns) {
  if (ListModel* model = list(gadget)) model->insertColumns(position, columns);
}

void QtGui::appendRow(int gadget, RowTexts& texts, std::size_t key, const mod* item) {
  if (ListModel* model = list(gadget)) model->appendRow(texts, key, item);
}

void QtGui::suspendRedraw(int window) {
  if (isWindow(window)) window_->suspendRedraw();
}

void QtGui::resumeRedraw(int window) {
  if (isWindow(window)) window_->resumeRedraw();
}

void QtGui::repaint(int window) {
  if (isWindow(window)) window_->repaintNow();
}

void QtGui::setPicture(int gadget, const Image& picture) {
  // A picture that converts to a null image leaves the shown one in place.
  if (gadget == kImageView && window_ && window_->imageView())
    window_->imageView()->setPicture(toQImage(picture));
}

}  // namespace repository
