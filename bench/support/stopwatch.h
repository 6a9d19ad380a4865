#pragma once
// Wall-clock time for the benchmarks' own measurements.

#include <chrono>

namespace repository::bench {

// Seconds from `start` until now, on the steady clock.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace repository::bench
