// An example front end of the catalogue module: runs it without a window in a working directory,
// as the test window does before it opens one, and prints the catalogue as the list would show
// it: the column titles, then one line per row, its cells as the list cuts them, tab-separated.
//
//   list-catalogue <working directory>
//
// The working directory is created when missing, and holds what the README's table of files
// names: repositories/repositories.list, the cache, columns.json and output.log.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "repository/repository.h"
#include "repository/view/gui.h"
#include "repository/working_directory.h"

namespace {

using namespace repository;

constexpr int kWindow = 1;
constexpr int kList = 2;

// The GUI port of a front end without a toolkit: one window and one list view that keep their
// columns and rows, and print them.
class TextList final : public Gui {
 public:
  bool isWindow(int window) override { return window == kWindow; }
  bool isGadget(int gadget) override { return gadget == kList; }
  void removeAllRows(int) override { rows_.clear(); }
  void removeColumn(int, int position) override {
    if (position >= 0 && static_cast<std::size_t>(position) < titles_.size())
      titles_.erase(titles_.begin() + position);
  }
  void insertColumn(int, int position, TextView title, int) override {
    const auto at = std::min(static_cast<std::size_t>(std::max(position, 0)), titles_.size());
    titles_.insert(titles_.begin() + static_cast<std::ptrdiff_t>(at), Text(title));
  }
  // A list asks for a row's text only when it shows the row; this one shows them all at the end.
  void appendRow(int, RowTexts& texts, std::size_t key, const mod*) override {
    rows_.push_back({&texts, key});
  }
  void suspendRedraw(int) override {}
  void resumeRedraw(int) override {}
  void repaint(int) override {}
  void setPicture(int, const Image&) override {}

  void print() const {
    printLine([&](std::size_t column) { return TextView(titles_[column]); });
    for (const Row& row : rows_) {
      const TextView text = row.texts->rowText(row.key);
      printLine(
          [&](std::size_t column) { return shownCell(cellOf(text, static_cast<int>(column))); });
    }
  }

 private:
  struct Row {
    RowTexts* texts;
    std::size_t key;
  };

  template <class Cell>
  void printLine(Cell cell) const {
    std::string line;
    for (std::size_t column = 0; column < titles_.size(); ++column) {
      if (column > 0) line += '\t';
      line += toValidUtf8(cell(column));
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }

  std::vector<Text> titles_;
  std::vector<Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: list-catalogue <working directory>\n");
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  std::filesystem::current_path(argv[1], error);
  if (error) {
    std::fprintf(stderr, "list-catalogue: cannot work in %s: %s\n", argv[1],
                 error.message().c_str());
    return 1;
  }

  TextList list;
  Environment environment;
  environment.gui = &list;
  Repository module(environment);
  module.log().setLogFile(kLogFile);
  if (!module.init()) {
    std::fprintf(stderr, "list-catalogue: networking could not be started\n");
    return 1;
  }
  module.catalogue().loadRepositoryList();

  // The list as the test window builds it: the columns read, registered and written back, then
  // every mod, unfiltered.
  ColumnView& columns = module.columnView();
  columns.createColumns();
  if (!columns.loadColumns()) {
    std::fprintf(stderr, "list-catalogue: no column configuration parses\n");
    return 1;
  }
  module.filter().registerWindow(kWindow);
  columns.registerListGadget(kList, columns.columns());
  columns.saveColumns();
  module.filter().filterMods(u"");

  list.print();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
