/*
 * Serves the mod list to Qt views as a flat table. Rows point at the RowTexts that render them and
 * are asked for text only in data; columns hold a title and a clamped width. Every change either
 * announces itself with Qt's begin/end insert or remove calls, or, between beginBatch and
 * endBatch, opens a single model reset at its first change through changeInBatch and leaves
 * endBatch to close it. Column changes raise columnGeneration, so a view can tell a column rebuild
 * from a row refill.
 */
#include "app/list_model.h"

#include <algorithm>
#include <limits>

#include "app/qt_text.h"

namespace repository {

int ListModel::rowCount(const QModelIndex& parent) const {
  // appendRow keeps the count within an int, which is what Qt counts rows in.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (row >= rows_.size()) return {};
  // The cell is cut from the row's rendered text by column and passed through shownCell on every
  // display request; nothing is cached here.
  return toQString(shownCell(cellOf(rowText(index.row()), index.column())));
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
      static_cast<std::size_t>(section) >= columns_.size())
    return {};
  return toQString(columns_[static_cast<std::size_t>(section)].title);
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool ListModel::changeInBatch() {
  if (!batching_) return false;
  // Only the first change of a batch opens the reset; later ones just change the data, since Qt
  // must see one beginResetModel matched by one endResetModel.
  if (!resetOpen_) {
    beginResetModel();
    resetOpen_ = true;
  }
  return true;
}

void ListModel::beginBatch() {
  batching_ = true;
}

void ListModel::endBatch() {
  batching_ = false;
  // A batch with no changes ends without any reset, so views keep their state.
  if (!resetOpen_) return;
  resetOpen_ = false;
  endResetModel();
}

void ListModel::removeAllRows() {
  if (rows_.empty()) return;
  if (changeInBatch()) {
    rows_.clear();
    return;
  }
  // The removal is announced as one range over every row; the empty check above keeps that range
  // from being 0 to -1.
  beginRemoveRows({}, 0, rowCount() - 1);
  rows_.clear();
  endRemoveRows();
}

void ListModel::removeColumn(int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= columns_.size()) return;
  const auto at = columns_.begin() + position;
  if (changeInBatch()) {
    // The generation rises in both paths, so a view comparing it across the reset sees the column
    // change.
    ++columnGeneration_;
    columns_.erase(at);
    return;
  }
  ++columnGeneration_;
  beginRemoveColumns({}, position, position);
  columns_.erase(at);
  endRemoveColumns();
}

void ListModel::insertColumn(int position, TextView title, int width) {
  const Gui::Heading heading{title, width};
  insertColumns(position, {&heading, 1});
}

void ListModel::insertColumns(int position, std::span<const Gui::Heading> columns) {
  // Room left under Qt's int column count: with INT_MAX - 2 columns already present, a span of
  // five is cut to its first two.
  const std::size_t room =
      static_cast<std::size_t>(std::numeric_limits<int>::max()) - columns_.size();
  columns = columns.first(std::min(columns.size(), room));
  if (columns.empty()) return;
  // A negative position inserts at 0 and one past the end appends: position 9 among 3 columns
  // inserts at 3.
  const int at = std::clamp(position, 0, columnCount());
  std::vector<Column> made;
  made.reserve(columns.size());
  for (const Gui::Heading& heading : columns)
    made.push_back({Text(heading.title), std::clamp(heading.width, 0, kMaxColumnWidth)});
  ++columnGeneration_;
  const bool batched = changeInBatch();
  if (!batched) beginInsertColumns({}, at, at + static_cast<int>(made.size()) - 1);
  columns_.insert(columns_.begin() + at, std::make_move_iterator(made.begin()),
                  std::make_move_iterator(made.end()));
  if (!batched) endInsertColumns();
}

void ListModel::appendRow(RowTexts& texts, std::size_t key, const mod* item) {
  // At INT_MAX rows the new row is dropped without a trace, which keeps rowCount's cast exact.
  if (rows_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
  if (changeInBatch()) {
    rows_.push_back(Row{&texts, key, item});
    return;
  }
  const int at = rowCount();
  beginInsertRows({}, at, at);
  rows_.push_back(Row{&texts, key, item});
  endInsertRows();
}

TextView ListModel::rowText(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
  const Row& shown = rows_[static_cast<std::size_t>(row)];
  // The text is produced on demand by the row's RowTexts for its key, so that object must still be
  // alive whenever a view paints the row.
  return shown.texts->rowText(shown.key);
}

const mod* ListModel::item(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
  return rows_[static_cast<std::size_t>(row)].item;
}

}  // namespace repository
