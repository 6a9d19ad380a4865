#pragma once
// What the tests of repository-check share: the checker's options with the tests' short waits
// and a fixed time, a workspace of its own, and looking problems up in a result.

#include <chrono>
#include <string>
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

// The first problem of that kind at that location, or nullptr.
inline const check::Finding* findProblem(const check::CheckResult& result, check::Code code,
                                         const std::string& location) {
  for (const check::Finding& problem : result.problems.list())
    if (problem.code == code && check::location(problem) == location) return &problem;
  return nullptr;
}

}  // namespace repository::tests
