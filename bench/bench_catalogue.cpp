// Loading the catalogue from a warm cache, each start in a process of its own, as a real start is:
// - 10 repositories of 10,000 mods each (two of them encrypted), their main documents fetched
//   from a loopback server, side by side with the bare parse of the same mods documents by the
//   project's reader in processes of their own (target: the load at most 1.25 x the parse, the
//   median of back-to-back pairs, see pairs.h);
// - the growth of one repository from 1,000 to 1,000,000 mods: load time, time per mod and peak
//   memory (target: the million at most 11 x the hundred thousand, the median of rounds that
//   start each size once, one right after the other);
// - AES-256 ECB-CTS decryption in place of a 64 MiB document, side by side with
//   `openssl speed -evp aes-256-ecb -decrypt -bytes 16384` (target: at least half of it).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/child_process.h"
#include "bench/support/memory_server.h"
#include "bench/support/pairs.h"
#include "bench/support/stopwatch.h"
#include "bench/support/targets.h"
#include "bench/support/warm_cache.h"
#include "repository/catalogue/mods_key.h"
#include "repository/platform/aes.h"
#include "repository/platform/files.h"
#include "repository/repository.h"
#include "repository/working_directory.h"
#include "tools/mods_generator.h"

namespace {

using namespace repository;
using bench::figure;
using bench::reportTarget;

constexpr int kRepositories = 10;
constexpr int kModsEach = 10'000;
constexpr int kEncrypted = 2;
constexpr int kRuns = 15;
constexpr int kGrowthRuns = 5;

using bench::generateModsDocuments;
using bench::mainDocument;
using bench::minMedian;
using bench::Spread;
using bench::spreadOf;
using bench::WarmCache;

// ----- The benchmarks.

struct Results {
  bench::Pairs warmLoad;  // loads, each against the bare parse run right after it
  double megabytes = 0;
  struct Growth {
    int mods;
    double fileMegabytes;
    Spread load;
    double peakMegabytes;
  };
  std::vector<Growth> growth;
  Spread growthRatio;  // of each round's start of the million to its hundred thousand
  double aesBytesPerSecond = 0;
  double opensslBytesPerSecond = 0;
};
Results* results = nullptr;

void BM_WarmLoadSideBySideWithBareParse(benchmark::State& state) {
  const auto documents = generateModsDocuments(kRepositories, kModsEach);
  // The main documents come from a loopback server, as at a start with the servers up.
  std::map<std::string, std::string> mains;
  for (std::size_t i = 0; i < documents.size(); ++i)
    mains["/r" + std::to_string(i) + "/"] = mainDocument(i, i < kEncrypted);
  const bench::MemoryServer server(std::move(mains));
  if (!server.ready()) {
    state.SkipWithError("cannot start the loopback server");
    return;
  }
  const WarmCache cache(documents, server.url(""), false);
  std::vector<std::string> parseArguments = {"parse", cache.path()};
  parseArguments.insert(parseArguments.end(), cache.plainFiles().begin(), cache.plainFiles().end());
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      const auto load = bench::runChild({"load", cache.path()});
      const auto parse = bench::runChild(parseArguments);
      if (!load.ok || !parse.ok || load.figures.size() < 2 ||
          load.figures[1] != kRepositories * kModsEach) {
        state.SkipWithError("a start did not load every mod");
        return;
      }
      results->warmLoad.add(load.figures[0] * 1e3, load, parse.figures[0] * 1e3, parse);
    }
  }
  results->megabytes = static_cast<double>(cache.bytes()) / 1e6;
  state.counters["documents_MB"] = results->megabytes;
  state.counters["load_ms"] = results->warmLoad.ours().median;
  state.counters["bare_parse_ms"] = results->warmLoad.reference().median;
  state.counters["overhead_%"] = (results->warmLoad.ratio().median - 1) * 100;
}
BENCHMARK(BM_WarmLoadSideBySideWithBareParse)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_GrowthOfOneRepository(benchmark::State& state) {
  constexpr int kSizes[] = {1'000, 10'000, 100'000, 1'000'000};
  std::vector<std::unique_ptr<WarmCache>> caches;
  for (const int mods : kSizes) {
    std::vector<std::string> documents = generateModsDocuments(1, mods);
    // Servers down: the main document's address refuses at once, and its cached copy is read.
    caches.push_back(std::make_unique<WarmCache>(documents, "http://127.0.0.1:1", true));
  }
  std::vector<std::vector<double>> loads(std::size(kSizes));
  std::vector<double> peaks(std::size(kSizes), 0), millionAgainstHundredThousand;
  for (auto _ : state) {
    // Each round starts every size once, one after the other, so that the rounds' ratios of the
    // million to the hundred thousand compare starts made moments apart.
    for (int run = 0; run < kGrowthRuns; ++run) {
      for (std::size_t i = 0; i < std::size(kSizes); ++i) {
        const auto load = bench::runChild({"load", caches[i]->path()});
        if (!load.ok || load.figures.size() < 2 || load.figures[1] != kSizes[i]) {
          state.SkipWithError("a start did not load every mod");
          return;
        }
        loads[i].push_back(load.figures[0] * 1e3);
        peaks[i] = std::max(peaks[i], load.peakMegabytes);
      }
      millionAgainstHundredThousand.push_back(loads[3].back() / loads[2].back());
    }
  }
  for (std::size_t i = 0; i < std::size(kSizes); ++i)
    results->growth.push_back(
        {kSizes[i], static_cast<double>(caches[i]->bytes()) / 1e6, spreadOf(loads[i]), peaks[i]});
  results->growthRatio = spreadOf(millionAgainstHundredThousand);
  state.counters["million_against_hundred_thousand"] = results->growthRatio.median;
}
BENCHMARK(BM_GrowthOfOneRepository)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What OpenSSL's own speed test gives for the same cipher on 16 KiB blocks, in bytes a second:
// the last figure of its table, which is in thousands of bytes a second.
double opensslSpeed() {
  FILE* pipe = ::popen(
      "openssl speed -evp aes-256-ecb -decrypt -bytes 16384 -seconds 2 2>/dev/null | tail -n 1",
      "r");
  if (!pipe) return 0;
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  if (!got) return 0;
  const std::string text(line);
  const auto end = text.find_last_of("0123456789");
  if (end == std::string::npos) return 0;
  const auto start = text.find_last_not_of("0123456789.", end);
  return std::atof(text.substr(start + 1, end - start).c_str()) * 1000.0;
}

// Decryption in place of a 64 MiB document with a stolen tail, next to OpenSSL's own figure
// taken right before it.
void BM_AesSideBySideWithOpensslSpeed(benchmark::State& state) {
  std::string data(64u << 20, 'x');
  data.resize(data.size() - 5);
  const std::span bytes(reinterpret_cast<std::uint8_t*>(data.data()), data.size());
  double elapsed = 0;
  std::int64_t rounds = 0;
  results->opensslBytesPerSecond = opensslSpeed();
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(decryptEcbCtsInPlace(modsKey(), bytes));
    elapsed += bench::secondsSince(begin);
    ++rounds;
  }
  results->aesBytesPerSecond =
      static_cast<double>(data.size()) * static_cast<double>(rounds) / elapsed;
  state.SetBytesProcessed(static_cast<std::int64_t>(data.size()) * state.iterations());
  state.counters["ours_GB/s"] = results->aesBytesPerSecond / 1e9;
  state.counters["openssl_GB/s"] = results->opensslBytesPerSecond / 1e9;
}
BENCHMARK(BM_AesSideBySideWithOpensslSpeed)->Unit(benchmark::kMillisecond)->Iterations(40);

void reportAes(const Results& r) {
  if (r.aesBytesPerSecond <= 0) return;
  const double share =
      r.opensslBytesPerSecond > 0 ? r.aesBytesPerSecond / r.opensslBytesPerSecond * 100 : 0;
  reportTarget("AES-256 ECB-CTS decryption in place, 64 MiB, against openssl speed",
               figure(r.aesBytesPerSecond / 1e9, "GB/s", 2) + " (" + figure(share, "%", 0) + ")",
               "openssl speed " + figure(r.opensslBytesPerSecond / 1e9, "GB/s", 2), ">= 50 %",
               share >= 50);
}

// The targets of the benchmarks that ran (a filter may have left some out).
void reportTargets(const Results& r) {
  if (!r.warmLoad.empty()) {
    const double overhead = (r.warmLoad.ratio().median - 1) * 100;
    std::printf("\nWarm load against the bare parse, %s\n",
                r.warmLoad.describe("load", "parse").c_str());
    reportTarget("warm load, 10 x 10,000 mods (2 encrypted), over the bare parse (median of pairs)",
                 minMedian(r.warmLoad.ours(), "ms") + " (" + (overhead >= 0 ? "+" : "") +
                     figure(overhead, "%", 0) + ")",
                 "bare parse " + minMedian(r.warmLoad.reference(), "ms"), "<= +25 %",
                 overhead <= 25);
  }
  if (r.growth.empty()) return reportAes(r);

  std::printf(
      "\nGrowth of one repository, each start in a process of its own (median of %d rounds):\n",
      kGrowthRuns);
  std::printf("%10s %10s %12s %12s %12s %10s\n", "mods", "file MB", "load ms", "us per mod",
              "peak MB", "peak/file");
  const Results::Growth* hundredThousand = nullptr;
  const Results::Growth* million = nullptr;
  for (const auto& g : r.growth) {
    std::printf("%10d %10.1f %12.1f %12.2f %12.1f %10.2f\n", g.mods, g.fileMegabytes, g.load.median,
                g.load.median * 1e3 / g.mods, g.peakMegabytes,
                g.peakMegabytes * 1.048576 / g.fileMegabytes);
    if (g.mods == 100'000) hundredThousand = &g;
    if (g.mods == 1'000'000) million = &g;
  }
  if (hundredThousand && million) {
    const double ratio = r.growthRatio.median;
    std::printf(
        "the million against the hundred thousand: %s of the rounds (min / median), "
        "%s of the medians\n",
        minMedian(r.growthRatio, "x", 1).c_str(),
        figure(million->load.median / hundredThousand->load.median, "x", 1).c_str());
    reportTarget(
        "warm load of 1,000,000 mods against 100,000 (time per mod flat, median of rounds)",
        figure(million->load.median * 1e3 / 1e6, "us/mod", 2) + " (" + figure(ratio, "x", 1) + ")",
        figure(hundredThousand->load.median * 1e3 / 1e5, "us/mod", 2), "<= 11 x", ratio <= 11);
  }
  reportAes(r);
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::isChild()) {
    if (argc >= 3 && std::string(argv[1]) == "load") return bench::loadCatalogueInChild(argv[2]);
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
