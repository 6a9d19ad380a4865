#pragma once
// The report for programs: every problem on its own, as one JSON object (schema in the README).

#include <string>

#include "tools/repository_check/check_result.h"

namespace repository::check {

std::string formatJsonReport(const CheckResult& result);

// `text` (UTF-8) as a JSON string, in double quotes.
std::string jsonString(std::string_view text);

}  // namespace repository::check
