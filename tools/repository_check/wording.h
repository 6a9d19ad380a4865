#pragma once
// The words of the reports: values of a document quoted for a sentence, counts with their nouns,
// where a problem is as a person reads it ("mods[12].files[0].url"), and texts with the control
// characters that a terminal would take for commands made visible.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "repository/platform/text.h"
#include "tools/repository_check/findings.h"

namespace repository::check {

// A value of a document for a sentence: in double quotes, control characters (C0, DEL and C1)
// escaped, and cut after `maxUnits` code units, so that no value can break a report's lines,
// swamp them or command a terminal.
std::string inQuotes(TextView value, std::size_t maxUnits = 80);

// UTF-8 `text` with every control character that a terminal would act on (C0, DEL and C1)
// written as "\u" and four hexadecimal digits; everything else as it stands.
std::string withoutControls(std::string_view text);
void appendWithoutControls(std::string& out, std::string_view text);

// Where a problem is: "mods[12].files[0].url", "repository.name", "line 3, column 17", or
// nothing for the document as a whole. Names stand as the document has them.
std::string location(const Finding& problem);
std::string location(const Problem& problem);
// The same with every position as "*", "mods[*].files[*].url": where problems that repeat
// across mods stand.
void appendLocationPattern(std::string& pattern, const Finding& problem);
// Whether two problems stand at the same place but for their positions.
bool samePattern(const Finding& a, const Finding& b);

// A count with its noun: "1 error", "3 errors".
std::string counted(std::size_t count, std::string_view singular, std::string_view plural);

}  // namespace repository::check
