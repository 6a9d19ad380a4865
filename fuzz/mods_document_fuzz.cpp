// Feeds arbitrary bytes to both ways the catalogue reads a mods document, straight from the
// parser and through a parsed document, and checks that they agree: on whether it parses, and on
// every field of every mod.

#include <cstdint>
#include <string>

#include "repository/catalogue/binding.h"
#include "repository/platform/json_reader.h"
#include "tests/support/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace repository;
  JsonReader reader(JsonReader::Limits{.maxFileBytes = 1 << 20, .memoryBudget = 256 << 20});
  MemoryBudget budget(reader.limits().memoryBudget);
  repo_mods streamed;
  const ModsDocumentRead read = readModsDocument(reader, std::span(data, size), budget, streamed);
  const Text streamError = reader.jsonErrorText();
  const auto document = reader.readJsonBuffer(data, static_cast<std::int64_t>(size));
  if (streamError == u"Out of memory" || reader.jsonErrorText() == u"Out of memory") return 0;
  if ((read == ModsDocumentRead::DoesNotParse) != !document) __builtin_trap();
  if (!document) {
    if (streamError != reader.jsonErrorText()) __builtin_trap();  // the same first error
    return 0;
  }
  if ((read == ModsDocumentRead::NotAnObject) == document->root().isObject()) __builtin_trap();
  if (read != ModsDocumentRead::Read) return 0;
  if (tests::describe(streamed) != tests::describe(readModsDocument(document->root())))
    __builtin_trap();
  return 0;
}
