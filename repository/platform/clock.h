#pragma once
// The module's two clocks, behind an interface so that tests can fix elapsed times and ages.
// The millisecond clock is monotonic and only measures what the log reports as elapsed. The
// date clock counts local calendar time in whole seconds since 1970-01-01 00:00:00 as if local
// time were UTC; file times are read in the same scale, so their difference is a duration.

#include <cstdint>

namespace repository {

// Its readings may be taken on any thread.
class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds since an arbitrary start.
  virtual std::int64_t milliseconds() = 0;
  // The date clock's current value.
  virtual std::int64_t dateSeconds() = 0;
  // A file time (seconds since 1970 UTC) on the date clock's scale.
  virtual std::int64_t toDateSeconds(std::int64_t utcSeconds) = 0;
};

// The real clocks of the system.
Clock& systemClock();

}  // namespace repository
