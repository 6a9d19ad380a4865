#include "app/event_loop.h"

#include "repository/catalogue/records.h"

namespace repository {

bool EventLoop::handle(const Event& event) {
  if (event.kind == Event::Kind::CloseRequest) return false;
  if (event.kind == Event::Kind::Control) handleControl(event.gadget, event.type);
  refilterIfChanged();
  return true;
}

void EventLoop::handleControl(int gadget, int type) {
  if (gadget == kClearButton) {
    // The refill follows in this same turn, from the comparison after the event.
    window_.setSearchText(u"");
    return;
  }
  if (gadget != kListView) return;
  const int row = window_.selectedRow();
  const mod* current = row >= 0 ? window_.rowItem(row) : nullptr;
  if (!current) return;
  if (type == kLeftDoubleClick)
    actions_.openUrl(current->url.text());
  else if (type == kChange)
    actions_.displayThumbnail(current->thumbnail.text());
}

// Exact comparison: a change of case or of blanks alone refills too.
void EventLoop::refilterIfChanged() {
  Text text = window_.searchText();
  if (text == lastFiltered_) return;
  lastFiltered_ = std::move(text);
  actions_.filterMods(lastFiltered_);
}

}  // namespace repository
