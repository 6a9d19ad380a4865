#pragma once
// A console reporter that also keeps the real time per iteration of every benchmark it reports,
// by name, so that a program can print ratios of benchmarks run side by side. Aggregates of
// repeated runs are kept under their own names, such as "BM_Name/0_median".

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace repository::bench {

class MillisecondsReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration ||
          run.aggregate_unit == benchmark::StatisticUnit::kTime)
        milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> milliseconds;
};

}  // namespace repository::bench
