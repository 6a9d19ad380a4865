#pragma once
// What the tests of repository-check share: the checker's options with the tests' short waits
// and a fixed time, a workspace of its own, and looking problems up in a result.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/short_waits.h"
#include "tools/repository_check/check_result.h"
#include "tools/repository_check/temporary_directory.h"
#include "tools/repository_check/wording.h"

namespace repository::tests {

// 2025-12-06: the time the fixtures' `changed` values are compared with.
inline constexpr std::int64_t kCheckNow = 1'765'000'000;

inline check::CheckOptions checkOptions() {
  check::CheckOptions options;
  options.documentHttp = kShortWaits;
  options.documentHttp.maxBodyBytes = documentDownloads().maxBodyBytes;
  options.thumbnailHttp = kShortWaits;
  options.thumbnailHttp.maxBodyBytes = thumbnailDownloads().maxBodyBytes;
  options.thumbnailHttp.totalTimeout = std::chrono::seconds(2);
  options.now = kCheckNow;
  return options;
}

// "error main line 3, column 5 [syntax-error]": a problem in one line, for comparisons that
// name what was expected.
inline std::string brief(const check::Finding& problem) {
  return std::string(check::severityName(problem.severity())) + " " +
         std::string(check::documentName(problem.document)) + " " + check::location(problem) +
         " [" + std::string(check::codeInfo(problem.code).name) + "]";
}

inline std::vector<std::string> briefs(const check::CheckResult& result) {
  std::vector<std::string> all;
  for (const check::Finding& problem : result.problems.list())
    all.push_back(brief(problem));
  return all;
}

// The lines of a report meant for a terminal that hold a control character raw, line feeds
// apart: C0, DEL, and C1 as UTF-8 writes them (C2 80 to C2 9F).
inline std::vector<std::string> rawControls(std::string_view report) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < report.size(); ++i) {
    const auto byte = static_cast<unsigned char>(report[i]);
    const bool c1 = byte == 0xC2 && i + 1 < report.size() &&
                    static_cast<unsigned char>(report[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(report[i + 1]) <= 0x9F;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) {
      const std::size_t line = report.rfind('\n', i) + 1;
      found.push_back(std::string(report.substr(line, report.find('\n', i) - line)));
    }
  }
  return found;
}

// The first problem of that kind at that location, or nullptr.
inline const check::Finding* findProblem(const check::CheckResult& result, check::Code code,
                                         const std::string& location) {
  for (const check::Finding& problem : result.problems.list())
    if (problem.code == code && check::location(problem) == location) return &problem;
  return nullptr;
}

}  // namespace repository::tests
