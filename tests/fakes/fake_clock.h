#pragma once
// A clock for tests: the millisecond clock steps by a fixed amount at every reading, so a logged
// elapsed time is known in advance; the date clock stands still at a chosen value, and file
// times convert to it with a fixed offset (the time zone). Downloads made side by side read it
// from their workers.

#include <atomic>
#include <cstdint>

#include "repository/platform/clock.h"

namespace repository::tests {

class FakeClock final : public Clock {
 public:
  std::int64_t milliseconds() override { return millisecondsNow.fetch_add(millisecondsStep); }
  std::int64_t dateSeconds() override { return dateNow; }
  std::int64_t toDateSeconds(std::int64_t utcSeconds) override { return utcSeconds + zoneOffset; }

  std::atomic<std::int64_t> millisecondsNow = 1'000'000;
  std::int64_t millisecondsStep = 0;
  std::int64_t dateNow = 1'700'000'000;
  std::int64_t zoneOffset = 0;
};

}  // namespace repository::tests
