/*
 * Supplies the process's one real clock: steady milliseconds for elapsed times, and UTC seconds
 * shifted by the local offset in force at that moment for dates.
 */
#include "repository/platform/clock.h"

#include <chrono>
#include <ctime>

namespace repository {

namespace {

class SystemClock final : public Clock {
 public:
  std::int64_t milliseconds() override {
    using namespace std::chrono;
    return duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count();
  }

  std::int64_t dateSeconds() override { return toDateSeconds(std::time(nullptr)); }

  std::int64_t toDateSeconds(std::int64_t utcSeconds) override {
    const std::time_t time = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    // When local time cannot be found, the UTC seconds stand unshifted.
    if (::localtime_r(&time, &local) == nullptr) return utcSeconds;
    // tm_gmtoff counts seconds east of UTC: at UTC+2, 0 becomes 7200.
    return utcSeconds + local.tm_gmtoff;
  }
};

}  // namespace

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace repository
