#pragma once
// The test window's event loop as decisions, free of any GUI toolkit: it acts on one event, then
// refilters the list if the search text changed since the last refill (after every event but the
// close request). The toolkit's own loop does the waiting and feeds each event here.

#include "repository/platform/text.h"

namespace repository {

struct mod;

// The numbers under which the window and its controls are known to the module.
inline constexpr int kWindow = 0;
inline constexpr int kListView = 0;
inline constexpr int kSearchField = 1;
inline constexpr int kClearButton = 2;
inline constexpr int kImageView = 3;

// The control event types that the loop tells apart: a left double click on the list view, and a
// change (of the list's selection; the search field reports changes of its text the same way).
inline constexpr int kLeftDoubleClick = 2;
inline constexpr int kChange = 768;

struct Event {
  enum class Kind { CloseRequest, Control, Other };
  Kind kind = Kind::Other;
  int gadget = -1;
  int type = 0;

  static Event closeRequest() { return {Kind::CloseRequest}; }
  static Event control(int gadget, int type) { return {Kind::Control, gadget, type}; }
  // Input, painting and everything else that reaches the window without being a control event.
  static Event other() { return {Kind::Other}; }
};

// What the loop reads from and sets in the window.
class LoopWindow {
 public:
  virtual ~LoopWindow() = default;
  // The index of the selected row of the list view, -1 when none is selected.
  virtual int selectedRow() = 0;
  // The mod that a row carries; null for a row that does not exist.
  virtual const mod* rowItem(int row) = 0;
  virtual Text searchText() = 0;
  // Reports no event.
  virtual void setSearchText(TextView text) = 0;
};

// What the loop asks of the module and of the desktop.
class LoopActions {
 public:
  virtual ~LoopActions() = default;
  virtual void filterMods(TextView text) = 0;
  virtual void displayThumbnail(TextView url) = 0;
  virtual void openUrl(TextView url) = 0;
};

class EventLoop {
 public:
  // Both must outlive the loop. The last filtered text starts empty, which is what start-up
  // filtered by.
  EventLoop(LoopWindow& window, LoopActions& actions) : window_(window), actions_(actions) {}

  // Handles one event. False for the close request: the loop ends there.
  bool handle(const Event& event);

  const Text& lastFilteredText() const { return lastFiltered_; }

 private:
  void handleControl(int gadget, int type);
  void refilterIfChanged();

  LoopWindow& window_;
  LoopActions& actions_;
  Text lastFiltered_;
};

}  // namespace repository
