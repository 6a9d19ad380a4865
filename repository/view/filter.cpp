/*
 * Turns a mod into the text of its list row, with cells separated by line feeds, and refills the
 * list view with the mods that match a search. RowLayout works out once which mod member each
 * column shows. Its put method then runs twice for each row: first with a null output to measure
 * the row, then to write it into storage of exactly that size. filterMods removes the old rows
 * before forgetStaleRows may drop the rendered texts, then appends one row for each hit, keyed by
 * its index position. rowText renders a row the first time the list asks for it and keeps the view
 * it returns.
 */
#include "repository/view/filter.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace repository {

namespace {

// The mod field that a column shows, as a member of `mod`.
std::int32_t mod::*numberMember(mod_field field) {
  // Any field not named here, including mod_id, maps to mod_id, so an integer column always has a
  // member to print.
  switch (field) {
    case mod_field::author_id:
      return &mod::author_id;
    case mod_field::views:
      return &mod::views;
    case mod_field::downloads:
      return &mod::downloads;
    case mod_field::likes:
      return &mod::likes;
    default:
      return &mod::mod_id;
  }
}

TextRef mod::*textMember(mod_field field) {
  switch (field) {
    case mod_field::name:
      return &mod::name;
    case mod_field::author_name:
      return &mod::author_name;
    case mod_field::tags_string:
      return &mod::tags_string;
    case mod_field::version:
      return &mod::version;
    case mod_field::state:
      return &mod::state;
    default:
      // A text column of any other field then has all three Cell members null, and put leaves that
      // cell empty.
      return nullptr;
  }
}

// Row texts are short pieces copied a great many times: word by word, without a call.
char16_t* copyUnits(char16_t* out, const char16_t* in, std::size_t n) {
  // Four units (8 bytes) at a time, and then a final copy of the last four units. For n = 6, the
  // loop copies units 0-3 and the tail copies units 2-5.
  if (n >= 4) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
      std::memcpy(out + i, in + i, 8);
    std::memcpy(out + n - 4, in + n - 4, 8);  // the tail, overlapping what is written
    return out + n;
  }
  // Below four units an 8-byte copy would read and write past the piece, so these go one unit at a
  // time.
  for (std::size_t i = 0; i < n; ++i)
    out[i] = in[i];
  return out + n;
}
char16_t* copyUnits(char16_t* out, const unsigned char* in, std::size_t n) {
  return std::copy(in, in + n, out);
}

// A row keeps one unit more of a line than a list shows, so that shownCell still cuts it where a
// list would, never inside a character.
constexpr std::size_t kLineLimit = kMaxCellUnits + 1;

// Puts a piece of a cell at `out` (or only measures it, when `out` is null) as a list keeps it:
// no line longer than kLineLimit units. `line` counts the units already in the current line.
template <class Units>
std::size_t putCapped(char16_t* out, Units text, std::size_t& line) {
  std::size_t put = 0;
  for (;;) {
    const auto feed = std::find(text.begin(), text.end(), u'\n');
    const std::size_t lineEnd = static_cast<std::size_t>(feed - text.begin());
    // Only units that still fit under the cap are kept, and the inner min keeps the subtraction
    // from underflowing once the line is full. With line = 1020 and 10 units before the feed, keep
    // = min(10, 1025 - 1020) = 5.
    const std::size_t keep = std::min(lineEnd, kLineLimit - std::min(line, kLineLimit));
    if (out) out = copyUnits(out, text.data(), keep);
    put += keep;
    line += keep;
    // `line` keeps its count, so a following piece on the same line, such as an address's rest,
    // stays under the same cap.
    if (feed == text.end()) return put;
    if (out) *out++ = u'\n';
    ++put;
    line = 0;
    text = text.subspan(lineEnd + 1);
  }
}
std::size_t putCapped(char16_t* out, TextRef text, std::size_t& line) {
  // visit passes the text's stored units, of either width, to the template.
  return text.visit([&](auto units) { return putCapped(out, std::span(units), line); });
}

}  // namespace

RowLayout::RowLayout(const std::vector<column_def>& definitions) {
  cells_.reserve(definitions.size());
  for (const column_def& d : definitions) {
    if (d.kind == column_kind::integer)
      cells_.push_back({numberMember(d.field), nullptr, nullptr});
    else if (d.field == mod_field::url)
      cells_.push_back({nullptr, nullptr, &mod::url});
    else
      cells_.push_back({nullptr, textMember(d.field), nullptr});
  }
}

std::size_t RowLayout::put(char16_t* out, const mod& item) const {
  std::size_t put = 0;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    if (i > 0) {
      if (out) out[put] = u'\n';
      ++put;
    }
    // While measuring, `at` is null, so every callee only measures as well.
    char16_t* at = out ? out + put : nullptr;
    const Cell& cell = cells_[i];
    std::size_t line = 0;
    if (cell.number) {
      // Twelve chars hold any int32 in decimal: -2147483648 takes 11.
      char digits[12];
      const char* end = std::to_chars(digits, digits + sizeof digits, item.*cell.number).ptr;
      for (const char* d = digits; d < end; ++d, ++put)
        if (out) out[put] = static_cast<char16_t>(*d);
    } else if (cell.text) {
      put += putCapped(at, item.*cell.text, line);
    } else if (cell.address) {
      const Address& address = item.*cell.address;
      const std::size_t base = putCapped(at, address.base(), line);
      // The base and the rest share `line`, so the cap counts across the point where they join,
      // and the rest is written right after the base.
      put += base + putCapped(at ? at + base : nullptr, address.rest(), line);
    }
  }
  return put;
}

std::size_t RowLayout::size(const mod& item) const {
  return put(nullptr, item);
}

char16_t* RowLayout::write(char16_t* out, const mod& item) const {
  return out + put(out, item);
}

void appendRowText(Text& row, const std::vector<column_def>& definitions, const mod& item) {
  const RowLayout layout(definitions);
  const std::size_t at = row.size();
  // The row is measured first, so the write stays inside the space just added.
  row.resize(at + layout.size(item));
  layout.write(row.data() + at, item);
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
  // The rows must go first: they may still point at rendered texts, which forgetStaleRows can
  // drop, and at mods, which releaseReplaced frees.
  gui_.removeAllRows(list);
  modRepositories_.releaseReplaced();

  // The index is updated before forgetStaleRows so that rowViews_ gets the new index's size.
  index_.update(modRepositories_);
  forgetStaleRows();
  index_.select(SearchQuery(text), hits_);
  for (const std::size_t i : hits_)
    gui_.appendRow(list, *this, i, &index_.item(i));

  gui_.resumeRedraw(window_);
  gui_.repaint(window_);
}

void Filter::forgetStaleRows() {
  const auto& definitions = columns_._columns();
  // rowsGeneration_ starts empty, so the first call always compares unequal and sets everything
  // up.
  if (rowsGeneration_ == modRepositories_.generation() && rowsColumns_ == definitions) return;
  rowsGeneration_ = modRepositories_.generation();
  rowsColumns_ = definitions;
  rowLayout_ = RowLayout(definitions);
  rowTexts_ = Arena();
  rowViews_.assign(index_.size(), TextView());
}

TextView Filter::rowText(std::size_t i) {
  if (i >= rowViews_.size()) return {};
  TextView& view = rowViews_[i];
  // A null data pointer means the row is not yet rendered. An empty row is stored as u"" so that
  // it is not rendered again.
  if (view.data() != nullptr) return view;
  const mod& item = index_.item(i);
  const std::size_t size = rowLayout_.size(item);
  if (size == 0) {
    view = TextView(u"", 0);  // rendered, but nothing to store
  } else {
    char16_t* stored = rowTexts_.allocateArray<char16_t>(size);
    rowLayout_.write(stored, item);
    view = TextView(stored, size);
  }
  return view;
}

}  // namespace repository
