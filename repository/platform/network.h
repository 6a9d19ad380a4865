#pragma once
// Starting networking at start-up, behind an interface so that tests can make it fail.

namespace repository {

class Network {
 public:
  virtual ~Network() = default;
  // True when the program can use sockets.
  virtual bool start() = 0;
};

// The system's networking: sockets need no start-up step here beyond making a peer that closes
// its end mid-write an error of that write rather than a signal that kills the process.
Network& systemNetwork();

}  // namespace repository
