#pragma once
// What the client makes of each mod it has read: the cells of its row in the list, the page a
// double click opens, the thumbnail it fetches, and its place in the order newest first.

#include <cstdint>
#include <span>
#include <string>

#include "repository/catalogue/records.h"
#include "tools/repository_check/findings.h"

namespace repository::check {

// Checks every mod of `mods` (as the client keeps them; `positions` gives each one's place in
// the document) against the time `now`, in seconds since 1970.
void checkMods(const repo_mods& mods, std::span<const std::uint32_t> positions, std::int64_t now,
               Problems& problems);

// Whether the mods document names the repository that the main document names.
void checkIdentity(const repo_info& main, const repo_info& mods, Problems& problems);

// "2033-05-18 03:33:20 UTC"
std::string utcTime(std::int64_t seconds);

}  // namespace repository::check
