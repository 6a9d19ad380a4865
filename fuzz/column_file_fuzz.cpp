// Feeds arbitrary bytes to the reading of the column file and checks that what is written back
// reads back into the same records and is written again as the very same bytes.

#include <cstdint>
#include <vector>

#include "repository/catalogue/binding.h"
#include "repository/platform/json_reader.h"
#include "repository/view/columns.h"

namespace {

std::vector<repository::column> read(const void* data, std::size_t size) {
  repository::JsonReader reader;
  std::vector<repository::column> columns;
  if (const auto document = reader.readJsonBuffer(data, static_cast<std::int64_t>(size)))
    repository::readRecordArray(document->root(), columns);
  else
    __builtin_trap();  // everything the writer wrote must parse
  return columns;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  repository::JsonReader reader;
  const auto document = reader.readJsonBuffer(data, static_cast<std::int64_t>(size));
  if (!document) return 0;
  std::vector<repository::column> columns;
  repository::readRecordArray(document->root(), columns);
  const std::string written = repository::formatColumnFile(columns);
  const auto again = read(written.data(), written.size());
  if (again.size() != columns.size()) __builtin_trap();
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (again[i].name != columns[i].name || again[i].width != columns[i].width) __builtin_trap();
  if (repository::formatColumnFile(again) != written) __builtin_trap();
  return 0;
}
