#pragma once
// The port through which the catalogue view uses a GUI toolkit. Windows and controls ("gadgets")
// are known by the small numbers under which the front end created them; the view asks whether a
// number is still valid before each use. Rows of the list carry the mod they show, which is why
// the port lives with the view and not among the generic building blocks. A front end implements
// this with its toolkit; tests use a recording fake.

#include <cstddef>
#include <span>

#include "repository/platform/text.h"

namespace repository {

struct Image;
struct mod;

// A list shows at most this many code units of a cell: nobody sees more in one line of the list,
// and laying out an enormous field at every repaint would stall the window.
inline constexpr std::size_t kMaxCellUnits = 1024;

// Cell `column` of a row text: the part between the column-th and the next line feed, empty
// where the text has fewer parts.
inline TextView cellOf(TextView rowText, int column) {
  std::size_t start = 0;
  for (int i = 0; i < column; ++i) {
    const std::size_t feed = rowText.find(u'\n', start);
    if (feed == TextView::npos) return {};
    start = feed + 1;
  }
  const std::size_t end = rowText.find(u'\n', start);
  return rowText.substr(start, end == TextView::npos ? TextView::npos : end - start);
}

// What a list shows of a cell: its first kMaxCellUnits code units, never half a character.
inline TextView shownCell(TextView cell) {
  if (cell.size() <= kMaxCellUnits) return cell;
  std::size_t keep = kMaxCellUnits;
  if (isHighSurrogate(cell[keep - 1])) --keep;
  return cell.substr(0, keep);
}

// Where the texts of list rows come from. A list asks for the text of a row when it first needs
// it, to show the row, which may be long after the row was appended, or never; from then on the
// text stays in place and unchanged until the next removeAllRows of that list view (registering
// the list, which rebuilds its columns, removes the rows too), so a list may hold it by reference.
class RowTexts {
 public:
  virtual ~RowTexts() = default;
  // The text of the row appended with `key`: its cells, with line feeds between them.
  virtual TextView rowText(std::size_t key) = 0;
};

class Gui {
 public:
  virtual ~Gui() = default;

  // Whether a window, or a control, exists under that number.
  virtual bool isWindow(int window) = 0;
  virtual bool isGadget(int gadget) = 0;

  // List view.
  virtual void removeAllRows(int gadget) = 0;
  // Removes the column at `position`; later columns move down one place. No column there: nothing.
  virtual void removeColumn(int gadget, int position) = 0;
  virtual void insertColumn(int gadget, int position, TextView title, int width) = 0;
  // Inserts `columns` in order from `position` on, as insertColumn would one after the other, in
  // one change: a toolkit that lays its header out again at every change lays it out once.
  struct Heading {
    TextView title;
    int width;
  };
  virtual void insertColumns(int gadget, int position, std::span<const Heading> columns) {
    for (const Heading& column : columns)
      insertColumn(gadget, position++, column.title, column.width);
  }
  // Appends a row carrying `item`, whose text `texts` gives for `key`. Both outlive the row.
  virtual void appendRow(int gadget, RowTexts& texts, std::size_t key, const mod* item) = 0;

  // Redrawing of a window: suspended while a list is refilled, then resumed, and the whole window
  // invalidated without erasing its background and repainted at once.
  virtual void suspendRedraw(int window) = 0;
  virtual void resumeRedraw(int window) = 0;
  virtual void repaint(int window) = 0;

  // Image view: shows a copy of `picture` at its own size.
  virtual void setPicture(int gadget, const Image& picture) = 0;
};

}  // namespace repository
