#pragma once
// A measurement side by side with its reference on a shared machine: each start of ours runs
// right before a start of the reference, and the verdict takes the median of the pairs' ratios.
// A busy moment of the machine then slows both sides of a pair, instead of moving one side's
// median alone. The processor time of both sides is kept beside the wall time.

#include <string>
#include <vector>

#include "bench/support/child_process.h"
#include "bench/support/warm_cache.h"

namespace repository::bench {

class Pairs {
 public:
  // One pair: the milliseconds that each side reported, and the children that ran them.
  void add(double oursMs, const ChildFigures& ours, double referenceMs,
           const ChildFigures& reference);

  bool empty() const { return ratios_.empty(); }
  Spread ours() const { return spreadOf(ours_); }
  Spread reference() const { return spreadOf(reference_); }
  // Of each start of ours to the reference's start right after it.
  Spread ratio() const { return spreadOf(ratios_); }

  // A line for the report: "N pairs: wall min / median, <ours> ..., <reference> ...; processor
  // time, ...; min against min ...".
  std::string describe(const char* oursName, const char* referenceName) const;

 private:
  std::vector<double> ours_, reference_, oursCpu_, referenceCpu_, ratios_;
};

}  // namespace repository::bench
