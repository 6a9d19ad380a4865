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
// them, integers in decimal and texts as they are (so a line feed inside a text starts a new
// cell), except that a line longer than a list shows (kMaxCellUnits) keeps only one unit more
// than that: a field of a hundred million units renders a row of a few thousand.
void appendRowText(Text& row, const std::vector<column_def>& definitions, const mod& item);

// The same, with the fields of each cell worked out once for many rows: a row is measured, then
// written where it is to stay.
class RowLayout {
 public:
  RowLayout() = default;
  explicit RowLayout(const std::vector<column_def>& definitions);

  // The number of code units of the row that shows `item`.
  std::size_t size(const mod& item) const;
  // Writes that row at `out`, which has room for size(item) units; returns its end.
  char16_t* write(char16_t* out, const mod& item) const;

 private:
  // Writes the row at `out`, or only measures it when `out` is null; returns its size.
  std::size_t put(char16_t* out, const mod& item) const;

  // A cell shows a number, a text or an address of the mod (an empty descriptor shows mod_id).
  struct Cell {
    std::int32_t mod::*number = nullptr;
    TextRef mod::*text = nullptr;
    Address mod::*address = nullptr;
  };
  std::vector<Cell> cells_;
};

// The filter is also where the list's rows get their texts: each is rendered when the list first
// asks for it, and kept until the mods or the columns change, so that a refill copies no fields
// and a list of a million rows renders only the ones shown.
class Filter final : public RowTexts {
 public:
  // Releases the mods that re-reads replaced once its rows no longer point at them.
  Filter(Gui& gui, const Log& log, ModRepositories& modRepositories, const ColumnView& columns);

  // Registers the window whose redrawing is suspended while the list is refilled. The number
  // registered, or 0 when no such window exists.
  int registerWindow(int window);
  int _window() const { return window_; }

  // Replaces every row of the list view with the matching mods, in the map's iteration order.
  void filterMods(TextView text);

  // The text of the row that shows index item `key`.
  TextView rowText(std::size_t key) override;

 private:
  Gui& gui_;
  const Log& log_;
  ModRepositories& modRepositories_;
  const ColumnView& columns_;
  // Drops the rendered texts when the mods or the columns have changed. Only once the list's rows
  // are gone: they may still point at the texts.
  void forgetStaleRows();

  int window_ = 0;
  SearchIndex index_;
  std::vector<std::size_t> hits_;  // kept between calls for its capacity only
  std::optional<std::uint64_t> rowsGeneration_;
  std::vector<column_def> rowsColumns_;
  RowLayout rowLayout_;
  // The rendered texts. Blocks of an arena never move, so a text already handed to the list stays
  // valid while later ones are added; all go together when the arena is replaced.
  Arena rowTexts_;
  // Per index item: its rendered text, or a view with no data before it is rendered.
  std::vector<TextView> rowViews_;
};

}  // namespace repository
