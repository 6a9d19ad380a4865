// Feeds arbitrary bytes to the checker as a document file, as each kind and as the content tells,
// and checks that whatever the bytes are, the check ends with a report: every problem says
// something, the text report is made, and the JSON report reads back through the project's own
// reader with the counts of the check.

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

void checkAs(std::span<const std::uint8_t> bytes, DocumentKind kind) {
  CheckOptions options;
  options.documents = {.maxFileBytes = 1 << 20, .memoryBudget = 256 << 20};
  options.now = 1'800'000'000;  // the same verdict on `changed` at every run
  const CheckResult result = checkDocumentBytes(bytes, u"fuzz.json", kind, {}, options);
  if (result.documents.size() != 1) __builtin_trap();
  for (const Finding& finding : result.problems.list())
    if (finding.message.empty()) __builtin_trap();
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
  const std::span<const std::uint8_t> bytes(data, size);
  for (const DocumentKind kind : {DocumentKind::Detect, DocumentKind::Main, DocumentKind::Mods,
                                  DocumentKind::Encrypted, DocumentKind::Locale})
    checkAs(bytes, kind);
  return 0;
}
