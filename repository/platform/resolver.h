#pragma once
// Host names to IPv4 addresses, within a deadline. The system's resolver cannot be told how long
// to take (over a minute, with some configurations), so the wait is ours: a name that has not
// resolved when the deadline passes counts as one that does not resolve. Behind an interface so
// that tests can make names slow or unknown.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace repository {

class Resolver {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  virtual ~Resolver() = default;
  // The first IPv4 address of `host` (in network byte order), or nothing when it has none or none
  // came by `deadline`. Callable from any thread.
  virtual std::optional<std::uint32_t> resolve(const std::string& host, Deadline deadline) = 0;
};

// The system's resolver (getaddrinfo, on a thread of its own, so that the deadline holds). A dotted
// IPv4 address is taken as it is. getaddrinfo cannot be called off: a lookup given up at its
// deadline finishes on its own thread later, holding nothing of the caller's, and its answer is
// dropped.
Resolver& systemResolver();

}  // namespace repository
