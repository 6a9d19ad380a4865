#include "repository/catalogue/newest_first.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace repository {

// Each mod moves once, straight to its place, after the order has been found on small keys.
void sortNewestFirst(ModList& mods, BindingObserver* observer) {
  const std::size_t n = mods.size();
  if (n > std::numeric_limits<std::uint32_t>::max()) return;
  const auto tell = [&](const std::vector<std::uint64_t>& order) {
    if (!observer) return;
    std::vector<std::uint32_t> position(n);
    for (std::size_t k = 0; k < n; ++k)
      position[k] = static_cast<std::uint32_t>(order[k] & 0xFFFFFFFFu);
    observer->modsOrdered(position);
  };
  // Key: the distance below the largest possible `changed` (so ascending keys are descending
  // times), then the document position, which makes every key unique and the order stable.
  std::vector<std::uint64_t> order(n);
  bool sorted = true;
  for (std::size_t i = 0; i < n; ++i) {
    const auto distance = static_cast<std::uint32_t>(
        std::int64_t{std::numeric_limits<std::int32_t>::max()} - mods[i].changed);
    order[i] = (std::uint64_t{distance} << 32) | i;
    sorted = sorted && (i == 0 || order[i - 1] < order[i]);
  }
  if (sorted) return tell(order);
  // Four passes over a byte of the 32-bit distance each, least significant first; each pass
  // keeps the order of equal bytes, so the positions stay in document order among equal times.
  std::vector<std::uint64_t> spare(n);
  for (int shift = 32; shift < 64; shift += 8) {
    std::array<std::size_t, 257> start{};
    for (const std::uint64_t key : order)
      ++start[((key >> shift) & 0xFF) + 1];
    if (start[((order[0] >> shift) & 0xFF) + 1] == n) continue;  // one byte value: no change
    for (std::size_t b = 1; b < start.size(); ++b)
      start[b] += start[b - 1];
    for (const std::uint64_t key : order)
      spare[start[(key >> shift) & 0xFF]++] = key;
    order.swap(spare);
  }
  tell(order);
  constexpr std::uint64_t kPosition = 0xFFFFFFFFu;
  for (std::size_t start = 0; start < n; ++start) {
    std::size_t from = order[start] & kPosition;
    if (from == start) continue;  // in its place already, or moved there
    const mod held = mods[start];
    std::size_t at = start;
    while (from != start) {
      mods[at] = mods[from];
      order[at] = at;
      at = from;
      from = order[at] & kPosition;
    }
    mods[at] = held;
    order[at] = at;
  }
}

// The whole document has been read: a base given after the mods takes the place of the one they
// were read with, and the mods are put in order, newest first.

}  // namespace repository
