#pragma once
// The known name that a mistyped one was probably meant to be: "thumbail" -> "thumbnail".

#include <optional>
#include <span>
#include <string_view>

#include "repository/platform/text.h"

namespace repository::check {

// The edit distance of two names: insertions, deletions, substitutions and swaps of two
// neighbouring units each count one; stops counting past `limit` (and then gives limit + 1).
std::size_t editDistance(TextView a, TextView b, std::size_t limit);

// Of `known`, the name nearest to `name` within `maxDistance` edits (the first of equally near
// ones), unless `name` is itself known or too short for the guess to mean anything.
std::optional<std::u16string_view> nearestName(TextView name,
                                               std::span<const std::u16string_view> known,
                                               std::size_t maxDistance = 2);

}  // namespace repository::check
