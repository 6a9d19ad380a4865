#pragma once
// Checking a repository as the client loads it: its main document fetched from the URL, then
// the mods document it names (decrypted when it is marked "aes") and its locale document, each
// downloaded afresh with the client's own HTTP client and limits into memory, and read from there
// as the client reads the file it downloads it into; then, when asked, every thumbnail, below a
// workspace of the caller's. The locale document comes in while the mods document is read.

#include <filesystem>

#include "tools/repository_check/check_result.h"

namespace repository::check {

// `url` is taken as a line of repositories/repositories.list holds it. Every file the check
// writes goes below `workspace`, which must exist.
CheckResult checkRepository(TextView url, const std::filesystem::path& workspace,
                            const CheckOptions& options);

// The thumbnails of the mods read, when the options ask for them, and the order of the problems;
// what every check ends with.
void finishCheck(CheckResult& result, const std::filesystem::path& workspace,
                 const CheckOptions& options);

}  // namespace repository::check
