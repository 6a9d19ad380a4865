#pragma once
// A GUI port for tests: the windows and controls that exist are set by the test, each list view
// keeps its columns and rows as state, and every call that changes something is recorded in
// order, so that a test can check both what the list shows and how it got there.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "repository/platform/image.h"
#include "repository/view/gui.h"

namespace repository::tests {

class RecordingGui final : public Gui {
 public:
  struct Column {
    Text title;
    int width = 0;
    bool operator==(const Column&) const = default;
  };
  struct Row {
    Text text;  // a copy, taken when the row was appended
    const mod* item = nullptr;
    TextView shown;  // the text as first handed over, which a list may keep by reference
    RowTexts* texts = nullptr;
    std::size_t key = 0;
  };
  struct ListView {
    std::vector<Column> columns;
    std::vector<Row> rows;
  };

  std::set<int> windows;
  std::set<int> gadgets;
  std::map<int, ListView> lists;
  // The picture each image view shows.
  std::map<int, Image> pictures;
  // One entry per changing call, such as "appendRow(0)" or "suspendRedraw(0)".
  std::vector<std::string> calls;
  // Rows whose text, asked for again, is no longer the same text in the same place, or whose text
  // as first handed over no longer reads as when the row was appended: counted before rows are
  // removed and at each repaint, when a list would read them.
  int changedRowTexts = 0;
  // Whether a row's text is read when the row is appended (the default), or only when a test
  // asks for it, as a list that shows few of its rows does.
  bool readTextsWhenAppended = true;

  // The list view of that number, created empty on first use.
  ListView& list(int gadget) { return lists[gadget]; }
  // The rows' texts in order.
  std::vector<Text> rowTexts(int gadget);
  // The calls recorded, with runs of the same call folded into one entry followed by " xN".
  std::vector<std::string> foldedCalls() const;

  bool isWindow(int window) override { return windows.contains(window); }
  bool isGadget(int gadget) override { return gadgets.contains(gadget); }
  void removeAllRows(int gadget) override;
  void removeColumn(int gadget, int position) override;
  void insertColumn(int gadget, int position, TextView title, int width) override;
  void appendRow(int gadget, RowTexts& texts, std::size_t key, const mod* item) override;
  void suspendRedraw(int window) override;
  void resumeRedraw(int window) override;
  void repaint(int window) override;
  void setPicture(int gadget, const Image& picture) override;

 private:
  void record(const char* operation, int number);
  void checkRowTexts(const ListView& list);
};

}  // namespace repository::tests
