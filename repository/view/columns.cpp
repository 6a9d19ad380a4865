/*
 * Turns configured column records into the descriptors and headings of the mod list view.
 * loadColumns reads the records from columns.json, or from the built-in set when that file does
 * not parse, and saveColumns writes them back through formatColumnFile. registerListGadget empties
 * the registered control, maps each configured record through the kMappings table into `_columns`,
 * and inserts one heading per descriptor. Titles, fields and kinds come only from kMappings.
 */
#include "repository/view/columns.h"

#include <algorithm>
#include <iterator>

#include "repository/catalogue/binding.h"
#include "repository/platform/files.h"
#include "repository/platform/json_writer.h"
#include "repository/working_directory.h"

namespace repository {

namespace {

// The built-in set, written with single quotes; each becomes a double quote before parsing.
const char16_t kDefaultColumns[] =
    u"[{'width':240,'name':'name'},{'width':60,'name':'version'},"
    u"{'width':100,'name':'author_name'},{'width':60,'name':'state'},"
    u"{'width':200,'name':'tags_string'},{'width':60,'name':'downloads'},"
    u"{'width':40,'name':'likes'}]";

Text defaultColumnText() {
  Text defaults(kDefaultColumns);
  std::replace(defaults.begin(), defaults.end(), u'\'', u'"');
  return defaults;
}

// At most this many columns are removed; a list view that holds more keeps the ones beyond.
constexpr int kMaxRemovedColumns = 101;

// One entry of the name table: the configured name, the header text shown for it, the mod field it
// reads and how that field is shown.
struct Mapping {
  TextView name;
  TextView title;
  mod_field field;
  column_kind kind;
};

constexpr Mapping kMappings[] = {
    {u"mod_id", u"Mod ID", mod_field::mod_id, column_kind::integer},
    {u"name", u"Mod Name", mod_field::name, column_kind::text},
    {u"author_id", u"Author ID", mod_field::author_id, column_kind::integer},
    {u"author_name", u"Author", mod_field::author_name, column_kind::text},
    {u"views", u"Views", mod_field::views, column_kind::integer},
    {u"downloads", u"Downloads", mod_field::downloads, column_kind::integer},
    {u"likes", u"Likes", mod_field::likes, column_kind::integer},
    {u"tags_string", u"Tags", mod_field::tags_string, column_kind::text},
    {u"version", u"Version", mod_field::version, column_kind::text},
    {u"state", u"State", mod_field::state, column_kind::text},
    {u"url", u"URL", mod_field::url, column_kind::text},
};

}  // namespace

// Linear search by exact name: "likes" gives {"Likes", its width, likes, integer}; "thumbnail"
// matches nothing and gives the empty descriptor, width 0.
column_def columnDefinition(const column& configured) {
  const auto* mapping = std::find_if(std::begin(kMappings), std::end(kMappings),
                                     [&](const Mapping& m) { return m.name == configured.name; });
  if (mapping == std::end(kMappings)) return column_def{};
  return column_def{Text(mapping->title), configured.width, mapping->field, mapping->kind};
}

std::vector<column> defaultColumns() {
  JsonReader json;
  std::vector<column> columns;
  if (const auto document = json.readJsonText(defaultColumnText()))
    readRecordArray(document->root(), columns);
  return columns;
}

std::string formatColumnFile(const std::vector<column>& columns) {
  std::vector<JsonWriterObject> objects;
  objects.reserve(columns.size());
  for (const column& c : columns)
    objects.push_back({{u"width", std::int64_t{c.width}}, {u"name", TextView(c.name)}});
  return formatJsonArray(objects);
}

ColumnView::ColumnView(Gui& gui, const Log& log, JsonReader& json)
    : gui_(gui), log_(log), json_(json) {}

// The file is tried first; the built-in text is the fallback only when the file gives no document.
bool ColumnView::loadColumns() {
  auto document = json_.readJsonFile(kColumnFile);
  if (!document) {
    document = json_.readJsonText(defaultColumnText());
  }
  if (!document) return false;
  readRecordArray(document->root(), columns_);
  return true;
}

int ColumnView::registerListGadget(int gadget, const std::vector<column>& configured) {
  log_.writeLog(u"repository::registerListGadget(" + toText(gadget) + u")");
  listGadget_ = gadget;
  // The number is stored first and then cleared, so an unknown control leaves `_listGadget()` at 0
  // and the view untouched.
  if (!gui_.isGadget(gadget)) {
    listGadget_ = 0;
    return 0;
  }
  gui_.removeAllRows(gadget);
  // Removing index 0 repeatedly takes whichever column is first, so 101 calls clear up to 101
  // columns, whatever their count.
  for (int i = 0; i < kMaxRemovedColumns; ++i)
    gui_.removeColumn(gadget, 0);

  log_.writeLog(u"repository::loadRepositoryList() - generate _columns");
  std::vector<column_def> definitions;
  definitions.reserve(configured.size());
  // Unnamed or unknown names keep their empty descriptor, so `_columns` stays index-aligned with
  // `configured` and with the list view's columns; only their log line is skipped.
  for (const column& c : configured) {
    definitions.push_back(columnDefinition(c));
    const column_def& d = definitions.back();
    if (d.title.empty()) continue;
    log_.writeLog(u"repository::loadRepositoryList() - new column: {" + d.title + u"} of width {" +
                  toText(d.width) + u"}");
  }
  columnDefs_ = std::move(definitions);

  std::vector<Gui::Heading> headings;
  headings.reserve(columnDefs_.size());
  for (const column_def& d : columnDefs_)
    headings.push_back({d.title, d.width});
  // Headings are inserted from index 0 in `_columns` order, empty titles included.
  gui_.insertColumns(gadget, 0, headings);
  return gadget;
}

void ColumnView::saveColumns() const {
  replaceFile(kColumnFile, formatColumnFile(columns_));
}

}  // namespace repository
