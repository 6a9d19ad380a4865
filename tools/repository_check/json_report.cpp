/*
 * Builds the machine-readable report as one JSON text by string concatenation: the subject, one
 * object per document, a summary of counts, then one object per problem in the order the problem
 * list holds them. jsonString quotes every text value, and number writes every count. Values that
 * are absent for a problem (mod, line, column) are written as null rather than left out.
 */
#include "tools/repository_check/json_report.h"

#include <cstdio>

#include "tools/repository_check/wording.h"

namespace repository::check {

namespace {

std::string number(std::int64_t value) {
  return std::to_string(value);
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  // Reserving size + 2 is only a lower bound: each escape adds up to five more bytes, and the
  // string grows past it as needed.
  out.reserve(text.size() + 2);
  const auto escape = [&out](unsigned character) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", character);
    out += escaped;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F: C1 controls, which a terminal that shows the report would act on.
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string formatJsonReport(const CheckResult& result) {
  std::string out = "{\n  \"subject\": " + jsonString(result.subject) + ",\n  \"documents\": [";
  for (std::size_t i = 0; i < result.documents.size(); ++i) {
    const DocumentInfo& d = result.documents[i];
    // The comma comes before every element but the first, so the array stays valid JSON for any
    // count, including one.
    out += std::string(i ? "," : "") +
           "\n    {\"document\": " + jsonString(documentName(d.document)) +
           ", \"source\": " + jsonString(d.source) +
           ", \"loaded\": " + (d.loaded ? "true" : "false") + ", \"bytes\": " + number(d.bytes) +
           ", \"encrypted\": " + (d.encrypted ? "true" : "false") + "}";
  }
  // An empty array closes on the line of its "[", giving "[]"; otherwise the "]" goes on a line of
  // its own.
  out += result.documents.empty() ? "],\n" : "\n  ],\n";
  // thumbnailsNotChecked is written only when it is above zero, so a reader must take its absence
  // as 0.
  out +=
      "  \"summary\": {\"errors\": " + number(static_cast<std::int64_t>(result.problems.errors())) +
      ", \"warnings\": " + number(static_cast<std::int64_t>(result.problems.warnings())) +
      ", \"mods\": " + number(static_cast<std::int64_t>(result.modCount())) +
      ", \"thumbnails\": " + number(static_cast<std::int64_t>(result.thumbnailsChecked)) +
      (result.thumbnailsNotChecked > 0
           ? ", \"thumbnailsNotChecked\": " +
                 number(static_cast<std::int64_t>(result.thumbnailsNotChecked))
           : std::string()) +
      ", \"notListed\": " + number(static_cast<std::int64_t>(result.problems.notKept())) +
      "},\n  \"problems\": [";
  const auto& problems = result.problems.list();
  for (std::size_t i = 0; i < problems.size(); ++i) {
    const Finding& p = problems[i];
    // mod is written when it is 0 or more, because 0 is the first position, while line and column
    // are written only above 0.
    out += std::string(i ? "," : "") +
           "\n    {\"severity\": " + jsonString(severityName(p.severity())) +
           ", \"document\": " + jsonString(documentName(p.document)) +
           ", \"code\": " + jsonString(codeInfo(p.code).name) +
           ", \"location\": " + jsonString(location(p)) +
           ", \"mod\": " + (p.mod >= 0 ? number(p.mod) : "null") +
           ", \"line\": " + (p.line > 0 ? number(p.line) : "null") +
           ", \"column\": " + (p.column > 0 ? number(p.column) : "null") +
           ", \"message\": " + jsonString(p.message) + "}";
  }
  out += problems.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

}  // namespace repository::check
