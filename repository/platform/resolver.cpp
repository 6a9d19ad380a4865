#include "repository/platform/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace repository {

namespace {

// One lookup, shared by the thread that makes it and the caller that waits for it, so that
// either may go first.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::optional<std::uint32_t> address;
};

std::optional<std::uint32_t> lookUp(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
  std::optional<std::uint32_t> address;
  for (const addrinfo* entry = found; entry && !address; entry = entry->ai_next)
    if (entry->ai_family == AF_INET && entry->ai_addr != nullptr)
      address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return address;
}

class SystemResolver final : public Resolver {
 public:
  std::optional<std::uint32_t> resolve(const std::string& host, Deadline deadline) override {
    in_addr address{};
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return address.s_addr;
    auto lookup = std::make_shared<Lookup>();
    std::thread thread;
    try {
      thread = std::thread([lookup, host] {
        const auto found = lookUp(host);
        const std::lock_guard lock(lookup->mutex);
        lookup->address = found;
        lookup->finished = true;
        lookup->done.notify_all();
      });
    } catch (const std::system_error&) {
      return lookUp(host);  // without a thread, the system's own limit is the wait
    }
    std::unique_lock lock(lookup->mutex);
    if (lookup->done.wait_until(lock, deadline, [&lookup] { return lookup->finished; })) {
      lock.unlock();
      thread.join();
      return lookup->address;
    }
    // getaddrinfo cannot be called off: the lookup finishes on its own, holding nothing but
    // its share of `lookup`, and its answer is dropped.
    thread.detach();
    return std::nullopt;
  }
};

}  // namespace

Resolver& systemResolver() {
  static SystemResolver resolver;
  return resolver;
}

}  // namespace repository
