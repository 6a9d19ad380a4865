#pragma once
// The columns of the mod list: the configured `column` records (read from columns.json or the
// built-in default set, and written back normalised), the descriptors `_columns` that say what
// each column shows, and the list view they were built into. Rows are rendered from `_columns`.

#include <cstdint>
#include <string>
#include <vector>

#include "repository/catalogue/log.h"
#include "repository/catalogue/records.h"
#include "repository/platform/json_reader.h"
#include "repository/platform/text.h"
#include "repository/view/gui.h"

namespace repository {

// The fields of `mod` that a column can show.
enum class mod_field : std::uint8_t {
  mod_id,
  name,
  author_id,
  author_name,
  views,
  downloads,
  likes,
  tags_string,
  version,
  state,
  url,
};

// How a column's field is read and shown: a signed 32-bit number in decimal, or a text as is.
enum class column_kind : std::uint8_t { integer, text };

// One column descriptor. The empty state (an untitled column of width 0) shows `mod_id`.
struct column_def {
  Text title;
  std::int32_t width = 0;
  mod_field field = mod_field::mod_id;
  column_kind kind = column_kind::integer;

  bool operator==(const column_def&) const = default;
};

// The descriptor that a configured column name maps to; the empty state when the name gives no
// header (exact, case-sensitive comparison; fields such as "thumbnail" or "tags" give none).
column_def columnDefinition(const column& configured);

// The built-in column set, which loadColumns takes when columns.json does not parse.
std::vector<column> defaultColumns();

// The bytes of the column file that holds `columns`: an array of objects with the members
// "width" and "name", pretty-printed.
std::string formatColumnFile(const std::vector<column>& columns);

class ColumnView {
 public:
  ColumnView(Gui& gui, const Log& log, JsonReader& json);

  // The configured columns; empty until the front end creates them with one empty record.
  const std::vector<column>& columns() const { return columns_; }
  void createColumns() { columns_.assign(1, column{}); }

  // One descriptor per column of the list view, at the same index.
  const std::vector<column_def>& _columns() const { return columnDefs_; }
  void createColumnDefinitions() { columnDefs_.assign(1, column_def{}); }

  int _listGadget() const { return listGadget_; }

  // Fills `columns` from columns.json, or from the built-in default set when that file does not
  // parse. False when neither parses; the front end then shuts down.
  bool loadColumns();

  // Registers the list view and rebuilds its columns and `_columns` from `configured`. The
  // registered number, or 0 when no such control exists (then nothing else changes).
  int registerListGadget(int gadget, const std::vector<column>& configured);

  // Writes `columns` to columns.json; a failure to write is ignored.
  void saveColumns() const;

 private:
  Gui& gui_;
  const Log& log_;
  JsonReader& json_;
  std::vector<column> columns_;
  std::vector<column_def> columnDefs_{column_def{}};
  int listGadget_ = 0;
};

}  // namespace repository
