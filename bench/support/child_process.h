#pragma once
// Measurements in a process of their own. A benchmark program starts itself again (from its own
// file, with arguments that select what the child does), so that neither the memory nor the heap
// of the benchmark program counts in the child's figures: a start of the program is measured as
// the start it is. The child hands its figures back through a pipe; the parent adds the child's
// peak resident memory, which the kernel keeps for it.

#include <string>
#include <vector>

namespace repository::bench {

struct ChildFigures {
  bool ok = false;
  std::vector<double> figures;  // as the child reported them, in order
  double peakMegabytes = 0;     // the child's peak resident set
  double cpuSeconds = 0;        // the child's processor time, user and system, over its life
};

// Runs this program again with `arguments` (and `environment` added to its own) and waits for it.
// Not ok when it cannot start, does not exit with status 0, or reports nothing.
ChildFigures runChild(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {});

// In the child: hands the figures to the parent.
void reportToParent(const std::vector<double>& figures);

// Whether this process is a child started by runChild.
bool isChild();

}  // namespace repository::bench
