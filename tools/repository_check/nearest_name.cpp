/*
 * Guesses which known name a mistyped one was meant to be. Each candidate is measured with a
 * bounded edit distance that also counts swaps of neighbouring units, and the nearest one within
 * the limit wins.
 */
#include "tools/repository_check/nearest_name.h"

#include <algorithm>
#include <vector>

namespace repository::check {

std::size_t editDistance(TextView a, TextView b, std::size_t limit) {
  const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  // The difference in length alone needs this many insertions or deletions, so the table is
  // skipped: "ab" against "abcdef" with limit 2 gives 3.
  if (gap > limit) return limit + 1;
  // Three rows of the optimal-string-alignment table: two rows back for a swap.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j)
    previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    std::size_t rowLeast = current[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
      rowLeast = std::min(rowLeast, current[j]);
    }
    // No cell of a later row is below this row's least value, so once that value passes the limit
    // the final distance can only be larger.
    if (rowLeast > limit) return limit + 1;
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[b.size()], limit + 1);
}

std::optional<std::u16string_view> nearestName(TextView name,
                                               std::span<const std::u16string_view> known,
                                               std::size_t maxDistance) {
  // Any name of two letters is two edits from every other short one.
  if (name.size() <= maxDistance) return std::nullopt;
  std::optional<std::u16string_view> nearest;
  std::size_t least = maxDistance + 1;
  for (const std::u16string_view candidate : known) {
    const std::size_t distance = editDistance(name, candidate, maxDistance);
    // An exact match means the name is known, so nothing is suggested, not even an earlier near
    // candidate.
    if (distance == 0) return std::nullopt;
    if (distance < least) {
      least = distance;
      nearest = candidate;
    }
  }
  return nearest;
}

}  // namespace repository::check
