#pragma once
// The mod list as a Qt model: rows of module-rendered text (cells between line feeds) carrying
// their mod, and columns with a header and a width. A row holds where its text comes from, and
// asks for the text only when the row is shown, as the port allows; the text stays in place
// until the rows are removed; a cell shows what shownCell (the module's gui.h) leaves of it. While
// redrawing is suspended, all changes become one model reset.

#include <QAbstractTableModel>
#include <span>
#include <vector>

#include "repository/platform/text.h"
#include "repository/view/gui.h"

namespace repository {

struct mod;

class ListModel final : public QAbstractTableModel {
 public:
  struct Column {
    Text title;
    int width = 0;
  };
  struct Row {
    RowTexts* texts = nullptr;  // where the row's text comes from, when it is first shown
    std::size_t key = 0;
    const mod* item = nullptr;
  };

  // Qt keeps section sizes up to this bound; wider columns are shown this wide.
  static constexpr int kMaxColumnWidth = 1'048'575;

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  void removeAllRows();
  // No column at `position`: nothing.
  void removeColumn(int position);
  // A position past the last column appends; a negative width counts as 0.
  void insertColumn(int position, TextView title, int width);
  // The same for several columns in order, as one change.
  void insertColumns(int position, std::span<const Gui::Heading> columns);
  // `texts` must outlive the row; the model asks it for the row's text only when it shows it.
  void appendRow(RowTexts& texts, std::size_t key, const mod* item);

  // Between these two, changes reach the views as one reset at endBatch (none if nothing
  // changed). A second beginBatch before endBatch changes nothing.
  void beginBatch();
  void endBatch();

  const std::vector<Column>& columns() const { return columns_; }
  std::span<const Row> rows() const { return rows_; }
  // The text of a row, from where it comes; empty for a row that does not exist.
  TextView rowText(int row) const;
  // The mod of a row; null for a row that does not exist.
  const mod* item(int row) const;
  // Counts every change of the columns, so a view can tell whether a reset changed them.
  unsigned columnGeneration() const { return columnGeneration_; }

 private:
  // Opens the batch's reset at its first change; false outside a batch.
  bool changeInBatch();

  std::vector<Column> columns_;
  std::vector<Row> rows_;  // its capacity outlives a removal, so a refill allocates nothing
  unsigned columnGeneration_ = 0;
  bool batching_ = false;
  bool resetOpen_ = false;
};

}  // namespace repository
