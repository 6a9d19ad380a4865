#pragma once
// A network whose start fails, as on a machine where the program cannot use sockets.

#include "repository/platform/network.h"

namespace repository::tests {

class FailingNetwork final : public Network {
 public:
  bool start() override { return false; }
};

}  // namespace repository::tests
