#pragma once
// Filtering of the mod list: fills the registered list view with one row per loaded mod whose
// author name, name or tags hold every word of a search text, ignoring case. Each row's cells
// follow the column descriptors, and the row carries the address of its mod inside the map.
// The list may keep a row's text by reference: it stays where it is, unchanged, until the rows
// have been removed again.

#include <optional>
#include <vector>

#include "repository/catalogue/log.h"
#include "repository/catalogue/mod_repositories.h"
#include "repository/catalogue/records.h"
#include "repository/platform/arena.h"
#include "repository/platform/text.h"
#include "repository/view/columns.h"
#include "repository/view/gui.h"
#include "repository/view/search_index.h"

namespace repository {

// Appends the text of the row that shows `item`: one cell per descriptor, line feeds between
// them, integers in decimal and texts unchanged (so a line feed inside a text starts a new cell).
void appendRowText(Text& row, const std::vector<column_def>& definitions, const mod& item);

class Filter {
 public:
  // Releases the mods that re-reads replaced once its rows no longer point at them.
  Filter(Gui& gui, const Log& log, ModRepositories& modRepositories, const ColumnView& columns);

  // Registers the window whose redrawing is suspended while the list is refilled. The number
  // registered, or 0 when no such window exists.
  int registerWindow(int window);
  int _window() const { return window_; }

  // Replaces every row of the list view with the matching mods, in the map's iteration order.
  void filterMods(TextView text);

 private:
  Gui& gui_;
  const Log& log_;
  ModRepositories& modRepositories_;
  const ColumnView& columns_;
  // The text of the row that shows index item i, rendered at its first match and kept as long as
  // the mods and the column descriptors stay the same (both change only at start-up), so that a
  // keystroke copies no fields.
  TextView rowText(std::size_t i);
  // Drops the rendered texts when the mods or the columns have changed. Only once the list's rows
  // are gone: they may still point at the texts.
  void forgetStaleRows();

  int window_ = 0;
  SearchIndex index_;
  std::vector<std::size_t> hits_;  // kept between calls for its capacity only
  std::optional<std::uint64_t> rowsGeneration_;
  std::vector<column_def> rowsColumns_;
  // The rendered texts. Blocks of an arena never move, so a text already handed to the list stays
  // valid while later ones are added; all go together when the arena is replaced.
  Arena rowTexts_;
  Text rendering_;  // one row being rendered, kept for its capacity
  // Per index item: its rendered text, or a view with no data before it is rendered.
  std::vector<TextView> rowViews_;
};

}  // namespace repository
