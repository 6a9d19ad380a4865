#pragma once
// Download waits for tests: short enough that every timeout costs a fraction of a second, and
// known, so that a scripted pause can outlast them.

#include <chrono>

#include "repository/platform/http.h"

namespace repository::tests {

inline const HttpOptions kShortWaits = [] {
  HttpOptions options;
  options.sendTimeout = std::chrono::milliseconds(1000);
  options.firstDataTimeout = std::chrono::milliseconds(300);
  options.dataTimeout = std::chrono::milliseconds(300);
  options.silenceTimeout = std::chrono::milliseconds(100);
  options.headTimeout = std::chrono::milliseconds(1000);
  return options;
}();

}  // namespace repository::tests
