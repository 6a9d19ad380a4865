/*
 * start() ignores SIGPIPE for the whole process, failing only when signal() returns SIG_ERR.
 */
#include "repository/platform/network.h"

#include <csignal>

namespace repository {

namespace {

class SystemNetwork final : public Network {
 public:
  bool start() override { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }
};

}  // namespace

Network& systemNetwork() {
  static SystemNetwork network;
  return network;
}

}  // namespace repository
