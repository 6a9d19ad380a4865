/*
 * Keeps five parallel vectors that grow by one entry on each add(), and turns them into min/median
 * spreads and one report line.
 */
#include "bench/support/pairs.h"

#include "bench/support/targets.h"

namespace repository::bench {

void Pairs::add(double oursMs, const ChildFigures& ours, double referenceMs,
                const ChildFigures& reference) {
  ours_.push_back(oursMs);
  reference_.push_back(referenceMs);
  // Processor seconds become milliseconds so they read in the same unit as the wall figures.
  oursCpu_.push_back(ours.cpuSeconds * 1e3);
  referenceCpu_.push_back(reference.cpuSeconds * 1e3);
  // For example, 120 ms against 100 ms adds a ratio of 1.2.
  ratios_.push_back(oursMs / referenceMs);
}

std::string Pairs::describe(const char* oursName, const char* referenceName) const {
  // "min against min" compares the best wall times, so 90 ms against 100 ms gives "0.90 x".
  const Spread a = ours(), b = reference();
  return std::to_string(ratios_.size()) + " pairs: wall min / median, " + oursName + " " +
         minMedian(a, "ms") + ", " + referenceName + " " + minMedian(b, "ms") +
         "; processor time of the whole processes, " + oursName + " " +
         minMedian(spreadOf(oursCpu_), "ms") + ", " + referenceName + " " +
         minMedian(spreadOf(referenceCpu_), "ms") + "; min against min " +
         figure(a.min / b.min, "x", 2);
}

}  // namespace repository::bench
