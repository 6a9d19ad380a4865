#pragma once
// One self-contained page that shows a repository as the client shows it: every mod's row in
// the list's order, with the cells the default columns render (cut where the list cuts them),
// its thumbnail at the size the client scales it to (embedded as a PNG data URI, each distinct
// picture once), and its problems beside it; the documents' own problems above. A mod's row can
// be linked to as "#mod-<its position in the document>".

#include <filesystem>
#include <string>

#include "tools/repository_check/check_result.h"

namespace repository::check {

// Writes the page to `file`, replacing it whole. The pictures are read from the workspace, where
// the check kept them. False when the file cannot be written.
bool writeHtmlReport(const CheckResult& result, const std::filesystem::path& workspace,
                     TextView file);

// `text` (UTF-8) with &, <, > and " escaped.
std::string htmlEscaped(std::string_view text);

}  // namespace repository::check
