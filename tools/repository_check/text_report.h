#pragma once
// The report for a person: the problems grouped by document, each on one line with its severity
// and location, and a summary line at the end. Problems of one kind that repeat across mods at
// the same place ("mods[*].name") become one line with their count and their first locations,
// so that a document of a hundred thousand mods with one systematic mistake stays readable.

#include <string>

#include "tools/repository_check/check_result.h"

namespace repository::check {

// Groups of more problems than this become one line.
inline constexpr std::size_t kShownLocations = 3;

std::string formatTextReport(const CheckResult& result);

// "2 errors, 1 warning in 180 mods, 23 thumbnails checked", and ", 7 not checked in time" when
// the time for the thumbnails ran out.
std::string summaryLine(const CheckResult& result);

}  // namespace repository::check
