#pragma once
// Download waits for tests: short enough that every timeout costs a fraction of a second, and
// known, so that a scripted pause can outlast them.

#include <chrono>

#include "repository/platform/http.h"

namespace repository::tests {

inline const HttpOptions kShortWaits{.sendTimeout = std::chrono::milliseconds(1000),
                                     .firstDataTimeout = std::chrono::milliseconds(300),
                                     .dataTimeout = std::chrono::milliseconds(300),
                                     .silenceTimeout = std::chrono::milliseconds(100),
                                     .headTimeout = std::chrono::milliseconds(1000)};

}  // namespace repository::tests
