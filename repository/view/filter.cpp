#include "repository/view/filter.h"

#include <algorithm>
#include <charconv>

namespace repository {

namespace {

void appendDecimal(Text& out, std::int32_t value) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

std::int32_t integerField(const mod& item, mod_field field) {
  switch (field) {
    case mod_field::author_id:
      return item.author_id;
    case mod_field::views:
      return item.views;
    case mod_field::downloads:
      return item.downloads;
    case mod_field::likes:
      return item.likes;
    default:
      return item.mod_id;
  }
}

TextView textField(const mod& item, mod_field field) {
  switch (field) {
    case mod_field::name:
      return item.name;
    case mod_field::author_name:
      return item.author_name;
    case mod_field::tags_string:
      return item.tags_string;
    case mod_field::version:
      return item.version;
    case mod_field::state:
      return item.state;
    case mod_field::url:
      return item.url;
    default:
      return {};
  }
}

}  // namespace

void appendRowText(Text& row, const std::vector<column_def>& definitions, const mod& item) {
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    if (i > 0) row.push_back(u'\n');
    const column_def& d = definitions[i];
    if (d.kind == column_kind::integer)
      appendDecimal(row, integerField(item, d.field));
    else
      row += textField(item, d.field);
  }
}

Filter::Filter(Gui& gui, const Log& log, ModRepositories& modRepositories,
               const ColumnView& columns)
    : gui_(gui), log_(log), modRepositories_(modRepositories), columns_(columns) {}

int Filter::registerWindow(int window) {
  window_ = gui_.isWindow(window) ? window : 0;
  return window_;
}

void Filter::filterMods(TextView text) {
  const int list = columns_._listGadget();
  if (!gui_.isWindow(window_) || !gui_.isGadget(list)) {
    log_.writeLog(u"repository::filterMods() - ERROR: window or gadget not valid");
    return;
  }
  gui_.suspendRedraw(window_);
  gui_.removeAllRows(list);
  modRepositories_.releaseReplaced();

  index_.update(modRepositories_);
  forgetStaleRows();
  index_.select(SearchQuery(text), hits_);
  for (const std::size_t i : hits_)
    gui_.appendRow(list, rowText(i), &index_.item(i));

  gui_.resumeRedraw(window_);
  gui_.repaint(window_);
}

void Filter::forgetStaleRows() {
  const auto& definitions = columns_._columns();
  if (rowsGeneration_ == modRepositories_.generation() && rowsColumns_ == definitions) return;
  rowsGeneration_ = modRepositories_.generation();
  rowsColumns_ = definitions;
  rowTexts_ = Arena();
  rowViews_.assign(index_.size(), TextView());
}

TextView Filter::rowText(std::size_t i) {
  TextView& view = rowViews_[i];
  if (view.data() != nullptr) return view;
  rendering_.clear();
  appendRowText(rendering_, rowsColumns_, index_.item(i));
  if (rendering_.empty()) {
    view = TextView(u"", 0);  // rendered, but nothing to store
  } else {
    char16_t* stored = rowTexts_.allocateArray<char16_t>(rendering_.size());
    std::copy(rendering_.begin(), rendering_.end(), stored);
    view = TextView(stored, rendering_.size());
  }
  return view;
}

}  // namespace repository
