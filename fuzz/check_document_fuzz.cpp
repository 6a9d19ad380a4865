// Feeds arbitrary bytes to the checker as a document file, as the kind the input's first byte
// names or as the content tells, and checks that whatever the bytes are, the check ends with a
// report: every problem says something and, when the first byte asks for them, the text report is
// made and the JSON report reads back through the project's own reader with the counts of the
// check.
//
// Input: one byte, then the document. The byte's low three bits choose the kind (modulo 5: told
// by the content, main, mods, encrypted mods, locale), and bit 3 whether both reports are written.
// Checking every input as all five kinds and writing both reports every time made a run several
// times slower: each kind is an input of its own now, and inputs with bit 3 set still reach every
// report that the problems found lead to.

#include <cstdint>
#include <string>

#include "repository/platform/json_reader.h"
#include "tools/repository_check/document_file.h"
#include "tools/repository_check/json_report.h"
#include "tools/repository_check/text_report.h"

namespace {

using namespace repository;
using namespace repository::check;

std::int64_t summaryCount(const JsonValue& report, const char16_t* name) {
  const JsonValue* summary = report.member(u"summary");
  const JsonValue* count = summary ? summary->member(name) : nullptr;
  return count ? count->integer() : -1;
}

CheckOptions fuzzOptions() {
  CheckOptions options;
  options.documents = {.maxFileBytes = 1 << 20, .memoryBudget = 256 << 20};
  options.now = 1'800'000'000;  // the same verdict on `changed` at every run
  return options;
}

void checkAs(std::span<const std::uint8_t> bytes, DocumentKind kind, bool reports) {
  static const CheckOptions options = fuzzOptions();
  const CheckResult result = checkDocumentBytes(bytes, u"fuzz.json", kind, {}, options);
  if (result.documents.size() != 1) __builtin_trap();
  for (const Finding& finding : result.problems.list())
    if (finding.message.empty()) __builtin_trap();
  if (!reports) return;
  if (formatTextReport(result).empty()) __builtin_trap();

  const std::string json = formatJsonReport(result);
  JsonReader reader(JsonReader::Limits::defaults());
  const auto report = reader.readJsonBuffer(reinterpret_cast<const std::uint8_t*>(json.data()),
                                            static_cast<std::int64_t>(json.size()));
  if (!report || !report->root().isObject()) __builtin_trap();
  if (summaryCount(report->root(), u"errors") !=
          static_cast<std::int64_t>(result.problems.errors()) ||
      summaryCount(report->root(), u"warnings") !=
          static_cast<std::int64_t>(result.problems.warnings()))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr DocumentKind kKinds[] = {DocumentKind::Detect, DocumentKind::Main,
                                            DocumentKind::Mods, DocumentKind::Encrypted,
                                            DocumentKind::Locale};
  const DocumentKind kind = kKinds[(data[0] & 7) % 5];
  const bool reports = (data[0] & 8) != 0;
  checkAs(std::span(data + 1, size - 1), kind, reports);
  return 0;
}
