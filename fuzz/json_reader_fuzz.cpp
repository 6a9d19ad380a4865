// Feeds arbitrary bytes to the JSON reader and binds whatever parses into every record type.

#include <cstdint>

#include "repository/catalogue/binding.h"
#include "repository/platform/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  repository::JsonReader reader;
  const auto document = reader.readJsonBuffer(data, static_cast<std::int64_t>(size));
  if (!document) {
    if (reader.jsonErrorText().empty()) __builtin_trap();  // a failed parse always says why
    return 0;
  }
  repository::repo_main main;
  repository::repo_mods mods;
  std::vector<repository::column> columns;
  repository::readRecord(document->root(), main);
  repository::readRecord(document->root(), mods);
  repository::readRecordArray(document->root(), columns);
  return 0;
}
