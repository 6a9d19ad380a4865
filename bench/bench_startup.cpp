// The whole program from start to the shown window, each start in a process of its own on the
// offscreen platform, as the user meets it:
// - 10 repositories of 10,000 mods each (two encrypted) from a warm cache with the servers down,
//   side by side with the bare parse of the same mods documents in processes of their own
//   (target: the start at most 1.5 x the parse, the median of back-to-back pairs, see pairs.h);
// - the peak memory of a start with 1,000,000 mods in one repository, over the peak of a start
//   with no mods at all, which is what the toolkit and the program take by themselves (target: at
//   most twice the document's size);
// - the same for documents that a hostile server might send: a mod with a name of 100 MiB, a mod
//   with a million tags, and both in one mod among a million others, beside what the hostile
//   mod's texts would take in UTF-16.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "bench/support/child_process.h"
#include "bench/support/pairs.h"
#include "bench/support/stopwatch.h"
#include "bench/support/targets.h"
#include "bench/support/warm_cache.h"
#include "repository/catalogue/mods_key.h"
#include "repository/platform/aes.h"
#include "repository/platform/files.h"
#include "repository/platform/json_reader.h"
#include "repository/working_directory.h"
#include "tools/mods_generator.h"

namespace {

using namespace repository;
using bench::figure;
using bench::reportTarget;

constexpr int kRuns = 15;
constexpr int kMemoryRuns = 3;
// Where no server listens: every main document is read from the cache.
const std::string kServersDown = "http://127.0.0.1:1";

using bench::generateModsDocuments;
using bench::minMedian;
using bench::Spread;
using bench::spreadOf;
using bench::WarmCache;

// ----- What the children do.

// Runs the program in the working directory until its window is shown and painted with every
// mod listed; reports the seconds from the start and the rows shown.
int childStart(const char* directory) {
  const auto begin = std::chrono::steady_clock::now();
  if (::chdir(directory) != 0) return 1;
  double elapsed = -1;
  int rows = -1;
  StartupOptions options;
  options.beforeEventLoop = [&](MainWindow& window) {
    QCoreApplication::processEvents();  // the window's first paint
    elapsed = bench::secondsSince(begin);
    rows = window.listModel().rowCount();
    QTimer::singleShot(0, &window, [&window] { window.close(); });
  };
  runTestWindow(options);
  if (elapsed < 0) return 1;
  bench::reportToParent({elapsed, static_cast<double>(rows)});
  ::_exit(0);  // everything is released with the process, as at shutdown
}

const std::vector<std::string> kOffscreen = {"QT_QPA_PLATFORM=offscreen"};

// ----- The benchmarks.

struct Results {
  bench::Pairs start;  // starts, each against the bare parse run right after it
  double documentMegabytes = 0;
  Spread millionPeak, baselinePeak;
  double millionStart = 0;
  struct Hostile {
    std::string what;
    double documentMegabytes;
    double textMegabytes;
    double aboveBaseline;
  };
  std::vector<Hostile> hostile;
};
Results* results = nullptr;

void BM_StartToTheShownWindowSideBySideWithBareParse(benchmark::State& state) {
  const WarmCache cache(generateModsDocuments(10, 10'000), kServersDown, true);
  if (!cache.ready()) {
    state.SkipWithError("cannot prepare the warm cache");
    return;
  }
  std::vector<std::string> parseArguments = {"parse", cache.path()};
  parseArguments.insert(parseArguments.end(), cache.plainFiles().begin(), cache.plainFiles().end());
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      const auto start = bench::runChild({"start", cache.path()}, kOffscreen);
      const auto parse = bench::runChild(parseArguments);
      if (!start.ok || !parse.ok || start.figures.size() < 2 || start.figures[1] != 100'000) {
        state.SkipWithError("a start did not show every mod");
        return;
      }
      results->start.add(start.figures[0] * 1e3, start, parse.figures[0] * 1e3, parse);
    }
  }
  state.counters["start_ms"] = results->start.ours().median;
  state.counters["bare_parse_ms"] = results->start.reference().median;
  state.counters["ratio"] = results->start.ratio().median;
}
BENCHMARK(BM_StartToTheShownWindowSideBySideWithBareParse)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_PeakMemoryOfAMillionModStart(benchmark::State& state) {
  std::vector<double> million, baseline;
  double startSeconds = 0;
  {
    const WarmCache empty({}, kServersDown, true);
    const WarmCache full(generateModsDocuments(1, 1'000'000), kServersDown, true);
    if (!empty.ready() || !full.ready()) {
      state.SkipWithError("cannot prepare the warm caches");
      return;
    }
    results->documentMegabytes = static_cast<double>(full.bytes()) / (1 << 20);
    for (auto _ : state) {
      for (int run = 0; run < kMemoryRuns; ++run) {
        const auto withMods = bench::runChild({"start", full.path()}, kOffscreen);
        const auto without = bench::runChild({"start", empty.path()}, kOffscreen);
        if (!withMods.ok || !without.ok || withMods.figures.size() < 2 ||
            withMods.figures[1] != 1'000'000) {
          state.SkipWithError("a start did not show every mod");
          return;
        }
        million.push_back(withMods.peakMegabytes);
        baseline.push_back(without.peakMegabytes);
        startSeconds = withMods.figures[0];
      }
    }
  }
  results->millionPeak = spreadOf(million);
  results->baselinePeak = spreadOf(baseline);
  results->millionStart = startSeconds;
  state.counters["document_MiB"] = results->documentMegabytes;
  state.counters["peak_MiB"] = results->millionPeak.median;
  state.counters["baseline_MiB"] = results->baselinePeak.median;
  state.counters["start_s"] = startSeconds;
}
BENCHMARK(BM_PeakMemoryOfAMillionModStart)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A document that a hostile server might send, and the bytes that the texts of its hostile mod
// would take in UTF-16 (the records hold ASCII in one byte a unit): twice the letters.
struct HostileDocument {
  std::string json;
  std::size_t textBytes = 0;
};

// One mod with a name of `nameBytes` ASCII letters and `tagCount` short tags. Each tag is a text
// of its own, and all of them joined with ", " are the mod's tags_string.
HostileDocument hostileMod(std::size_t nameBytes, int tagCount) {
  HostileDocument mod{R"({"changed":9,"name":")" + std::string(nameBytes, 'x') + R"(","tags":[)",
                      2 * nameBytes};
  std::size_t joined = 0;
  for (int i = 0; i < tagCount; ++i) {
    std::string tag = std::to_string(i % 1000);
    tag.insert(tag.begin(), 't');
    if (i > 0) mod.json += ',';
    mod.json.append(1, '"').append(tag).append(1, '"');
    mod.textBytes += 2 * tag.size();
    joined += tag.size() + (i > 0 ? 2 : 0);
  }
  mod.json += "]}";
  mod.textBytes += 2 * joined;
  return mod;
}

// The hostile mod first in the mods of `document`, a mods document that holds at least one.
HostileDocument withModsAfter(HostileDocument mod, const std::string& document) {
  const std::string mods = "\"mods\": [";
  const std::size_t at = document.find(mods);
  if (at == std::string::npos) return {};
  mod.json =
      document.substr(0, at + mods.size()) + mod.json + "," + document.substr(at + mods.size());
  return mod;
}

void BM_PeakMemoryOfHostileDocuments(benchmark::State& state) {
  // Each document is made only to be written into its cache: a child's peak counts what the
  // benchmark holds when it starts the child.
  const struct {
    const char* what;
    HostileDocument (*document)();
    int rows;
  } cases[] = {
      {"one mod with a 100 MiB name",
       [] { return withModsAfter(hostileMod(std::size_t{100} << 20, 0), R"({"mods": [{}]})"); }, 2},
      {"one mod with 1,000,000 tags",
       [] { return withModsAfter(hostileMod(0, 1'000'000), R"({"mods": [{}]})"); }, 2},
      {"1,000,000 mods and one with a 100 MiB name and 1,000,000 tags",
       [] {
         return withModsAfter(hostileMod(std::size_t{100} << 20, 1'000'000),
                              generateModsDocuments(1, 1'000'000).front());
       },
       1'000'001},
  };
  const WarmCache empty({}, kServersDown, true);
  if (!empty.ready()) {
    state.SkipWithError("cannot prepare the warm cache");
    return;
  }
  for (auto _ : state) {
    for (const auto& c : cases) {
      std::size_t textBytes = 0;
      const WarmCache cache(
          [&] {
            HostileDocument made = c.document();
            textBytes = made.textBytes;
            return std::vector<std::string>{std::move(made.json)};
          }(),
          kServersDown, true);
      if (!cache.ready()) {
        state.SkipWithError("cannot prepare the warm cache");
        return;
      }
      std::vector<double> peaks, baselines;
      for (int run = 0; run < kMemoryRuns; ++run) {
        const auto start = bench::runChild({"start", cache.path()}, kOffscreen);
        const auto without = bench::runChild({"start", empty.path()}, kOffscreen);
        if (!start.ok || !without.ok || start.figures.size() < 2 || start.figures[1] != c.rows) {
          state.SkipWithError("a start did not show the document's mods");
          return;
        }
        peaks.push_back(start.peakMegabytes);
        baselines.push_back(without.peakMegabytes);
      }
      results->hostile.push_back({c.what, static_cast<double>(cache.bytes()) / (1 << 20),
                                  static_cast<double>(textBytes) / (1 << 20),
                                  spreadOf(peaks).median - spreadOf(baselines).median});
    }
  }
}
BENCHMARK(BM_PeakMemoryOfHostileDocuments)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The targets of the benchmarks that ran (a filter may have left some out).
// A columns.json of many columns: every column is one log line and one column of the list, and
// the window must still come within seconds.
void BM_StartWithManyColumns(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const WarmCache cache({}, kServersDown, false);
  std::string columns = "[";
  for (int i = 0; i < count; ++i)
    columns += std::string(i ? "," : "") + R"({"width": 60, "name": "name"})";
  columns += "]";
  replaceFile(fromUtf8((std::filesystem::path(cache.path()) / "columns.json").string()), columns);
  for (auto _ : state) {
    const auto start = bench::runChild({"start", cache.path()}, kOffscreen);
    if (!start.ok) {
      state.SkipWithError("the start failed");
      return;
    }
    state.SetIterationTime(start.figures[0]);
    std::printf(
        "start to the shown window with %d columns in columns.json: %s (every column is "
        "a log line of its own, opened, written and closed)\n",
        count, figure(start.figures[0], "s", 2).c_str());
  }
}
BENCHMARK(BM_StartWithManyColumns)
    ->Arg(10'000)
    ->Arg(300'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void reportTargets(const Results& r) {
  if (!r.start.empty()) {
    const double ratio = r.start.ratio().median;
    std::printf("\nStart-up against the bare parse, %s\n",
                r.start.describe("start", "parse").c_str());
    reportTarget(
        "start-up to the shown window, 10 x 10,000 mods, warm cache, servers down (median of "
        "pairs)",
        minMedian(r.start.ours(), "ms") + " (" + figure(ratio, "x", 2) + ")",
        "bare parse " + minMedian(r.start.reference(), "ms"), "<= 1.5 x", ratio <= 1.5);
  }
  if (r.documentMegabytes > 0) {
    const double above = r.millionPeak.median - r.baselinePeak.median;
    const double times = above / r.documentMegabytes;
    reportTarget("peak memory of a start with 1,000,000 mods (" +
                     figure(r.documentMegabytes, "MiB", 0) + " document), over the toolkit's own",
                 figure(above, "MiB", 0) + " (" + figure(times, "x the file", 2) + ")",
                 "baseline " + figure(r.baselinePeak.median, "MiB", 0) + ", whole peak " +
                     figure(r.millionPeak.median, "MiB", 0),
                 "<= 2 x the file", times <= 2);
  }
  for (const auto& h : r.hostile) {
    const double times = h.aboveBaseline / h.documentMegabytes;
    reportTarget("peak memory of a start with " + h.what + " (" +
                     figure(h.documentMegabytes, "MiB", 1) + " document), over the toolkit's own",
                 figure(h.aboveBaseline, "MiB", 1) + " (" + figure(times, "x the file", 3) + ")",
                 "the hostile mod's texts in UTF-16 " + figure(h.textMegabytes, "MiB", 1) + " (" +
                     figure(h.textMegabytes / h.documentMegabytes, "x", 3) + ")",
                 "<= 2 x the file", times <= 2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::isChild()) {
    if (argc >= 3 && std::string(argv[1]) == "start") return childStart(argv[2]);
    if (argc >= 3 && std::string(argv[1]) == "parse")
      return bench::parseFilesInChild(argv[2], argc - 3, argv + 3);
    return 2;
  }
  Results figures;
  results = &figures;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  reportTargets(figures);
  benchmark::Shutdown();
  return 0;
}
