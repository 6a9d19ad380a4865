// repository-check, each run in a process of its own, side by side with what it is measured
// against in the same run:
// - the documents of a 100,000-mod repository (main, mods and locale, served from a loopback
//   server): the check, report included, against the client's own warm load of them (a cache
//   that holds the mods and locale documents fresh, so that only the main one is fetched);
//   target: at most 1.5 x. The generator gives every mod a "description", which the client does
//   not read, so the check also finds and reports 100,000 problems;
// - the thumbnails of 240 mods, each a distinct address on a loopback server that holds every
//   response back by 20 ms and serves connections concurrently: 8 jobs against 1; target: at
//   least 6 x faster.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/child_process.h"
#include "bench/support/memory_server.h"
#include "bench/support/stopwatch.h"
#include "bench/support/targets.h"
#include "bench/support/warm_cache.h"
#include "repository/platform/files.h"
#include "repository/platform/image.h"
#include "repository/repository.h"
#include "repository/working_directory.h"
#include "tools/mods_generator.h"
#include "tools/repository_check/png_writer.h"
#include "tools/repository_check/repository_check.h"
#include "tools/repository_check/temporary_directory.h"
#include "tools/repository_check/text_report.h"

namespace {

using namespace repository;
using bench::figure;
using bench::reportTarget;

constexpr int kMods = 100'000;
constexpr int kDocumentRuns = 5;
constexpr int kThumbnailMods = 240;
constexpr int kThumbnailRuns = 3;
constexpr auto kThumbnailDelay = std::chrono::milliseconds(20);

struct Spread {
  double min = 0;
  double median = 0;
};

Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2]};
}

std::string minMedian(const Spread& s, const char* unit, int decimals = 1) {
  return figure(s.min, unit, decimals) + " / " + figure(s.median, unit, decimals);
}

const char kName[] = "Generated Repository";
const char kGuid[] = "0f3c";

std::string mainDocument(const std::string& base) {
  return R"({"repository": {"name": ")" + std::string(kName) + R"(", "guid": ")" + kGuid +
         R"("}, "mods": {"url": ")" + base +
         R"(mods.json", "age": 1000000000}, "locale": {"url": ")" + base +
         R"(locale.json", "age": 1000000000}})";
}

const char kLocale[] = R"({"en": {"mods": "Mods"}, "de": {"mods": "Mods"}})";

// ----- What the children do.

// A run of the checker as the program makes it, report included; reports the seconds, the mods
// read and the thumbnails checked.
int childCheck(const char* url, bool thumbnails, unsigned jobs) {
  const auto begin = std::chrono::steady_clock::now();
  check::CheckOptions options;
  options.thumbnails = thumbnails;
  options.jobs = jobs;
  // The program removes its folder before it ends, so that is measured too; what it holds in
  // memory is released with the process, as the client's catalogue is.
  std::optional<check::CheckResult> kept;
  {
    const check::TemporaryDirectory workspace;
    kept.emplace(checkRepository(fromUtf8(url), workspace.path(), options));
    const std::string report = check::formatTextReport(*kept);
    benchmark::DoNotOptimize(report.data());
  }
  const check::CheckResult& result = *kept;
  const double elapsed = bench::secondsSince(begin);
  bench::reportToParent({elapsed, static_cast<double>(result.modCount()),
                         static_cast<double>(result.thumbnailsChecked),
                         static_cast<double>(result.problems.errors()),
                         static_cast<double>(result.problems.warnings())});
  ::_exit(0);
}

// ----- The benchmarks.

struct Results {
  Spread load, check;
  double megabytes = 0;
  Spread oneJob, eightJobs;
};
Results* results = nullptr;

// The client's cache of an earlier run in a working directory of its own: the list names the
// main document, and the mods and locale documents it names are there, fresh.
struct WarmCache {
  WarmCache(const std::string& mainUrl, const std::string& documentsBase, const std::string& mods) {
    const auto& root = directory.path();
    if (root.empty()) return;
    std::filesystem::create_directories(root / nativePath(kThumbnailDirectory));
    const auto put = [&](TextView path, std::string_view bytes) {
      replaceFile(fromUtf8((root / nativePath(path)).string()), bytes);
    };
    put(kRepositoryList, mainUrl + "\r\n");
    put(getRepositoryFile(fromLatin1(documentsBase + "mods.json")), mods);
    put(getRepositoryFile(fromLatin1(documentsBase + "locale.json")), kLocale);
  }
  check::TemporaryDirectory directory;
};

void BM_DocumentsSideBySideWithTheWarmLoad(benchmark::State& state) {
  tools::ModsDocumentOptions generated;
  generated.mods = kMods;
  generated.name = kName;
  generated.guid = kGuid;
  const std::string mods = tools::generateModsDocument(generated);
  // The mods and locale documents on one server, the main document that names them on another.
  const bench::MemoryServer documents({{"/r/mods.json", mods}, {"/r/locale.json", kLocale}});
  const std::string documentsBase = documents.url("/r/");
  const bench::MemoryServer main({{"/r/", mainDocument(documentsBase)}});
  if (!documents.ready() || !main.ready()) {
    state.SkipWithError("cannot start the loopback servers");
    return;
  }
  const WarmCache cache(main.url("/r/"), documentsBase, mods);
  std::vector<double> loads, checks;
  for (auto _ : state) {
    for (int run = 0; run < kDocumentRuns; ++run) {
      const auto load = bench::runChild({"load", cache.directory.path().string()});
      const auto check = bench::runChild({"check", main.url("/r/"), "documents", "1"});
      if (!load.ok || !check.ok || load.figures.size() < 2 || load.figures[1] != kMods ||
          check.figures.size() < 5 || check.figures[1] != kMods || check.figures[3] != 0 ||
          check.figures[4] != kMods) {
        state.SkipWithError("a run did not read every mod, or found other problems than those");
        return;
      }
      loads.push_back(load.figures[0] * 1e3);
      checks.push_back(check.figures[0] * 1e3);
    }
  }
  results->load = spreadOf(loads);
  results->check = spreadOf(checks);
  results->megabytes = static_cast<double>(mods.size()) / 1e6;
  state.counters["mods_MB"] = results->megabytes;
  state.counters["warm_load_ms"] = results->load.median;
  state.counters["check_ms"] = results->check.median;
  state.counters["ratio"] = results->check.median / results->load.median;
}
BENCHMARK(BM_DocumentsSideBySideWithTheWarmLoad)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A thumbnail of the size the client shows: 160 x 120, a gradient.
std::string thumbnailPng() {
  Image picture = *allocateImage(160, 120);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      std::uint8_t* p = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y * 2);
      p[2] = static_cast<std::uint8_t>(x + y);
      p[3] = 255;
    }
  return check::encodePng(picture).value_or("");
}

void BM_ThumbnailsEightJobsAgainstOne(benchmark::State& state) {
  const bench::MemoryServer pictures(
      {}, {.otherwise = thumbnailPng(), .delay = kThumbnailDelay, .concurrent = true, .tls = {}});
  tools::ModsDocumentOptions generated;
  generated.mods = kThumbnailMods;
  generated.name = kName;
  generated.guid = kGuid;
  generated.thumbnailBaseUrl = pictures.url("/thumbs/");
  for (int i = 0; i < kThumbnailMods; ++i)
    generated.thumbnails.push_back(std::to_string(i).insert(0, 1, 't').append(".png"));
  const bench::MemoryServer documents(
      {{"/r/mods.json", tools::generateModsDocument(generated)}, {"/r/locale.json", kLocale}});
  const bench::MemoryServer main({{"/r/", mainDocument(documents.url("/r/"))}});
  if (!pictures.ready() || !documents.ready() || !main.ready()) {
    state.SkipWithError("cannot start the loopback servers");
    return;
  }
  std::vector<double> one, eight;
  for (auto _ : state) {
    for (int run = 0; run < kThumbnailRuns; ++run) {
      for (const char* jobs : {"1", "8"}) {
        const auto check = bench::runChild({"check", main.url("/r/"), "thumbnails", jobs});
        if (!check.ok || check.figures.size() < 4 || check.figures[2] != kThumbnailMods ||
            check.figures[3] != 0) {
          state.SkipWithError("a run did not check every thumbnail, or found errors");
          return;
        }
        (jobs[0] == '1' ? one : eight).push_back(check.figures[0] * 1e3);
      }
    }
  }
  results->oneJob = spreadOf(one);
  results->eightJobs = spreadOf(eight);
  state.counters["one_job_ms"] = results->oneJob.median;
  state.counters["eight_jobs_ms"] = results->eightJobs.median;
  state.counters["speed-up"] = results->oneJob.median / results->eightJobs.median;
}
BENCHMARK(BM_ThumbnailsEightJobsAgainstOne)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void reportTargets(const Results& r) {
  if (r.load.median > 0) {
    const double ratio = r.check.median / r.load.median;
    reportTarget(
        "repository-check, documents of 100,000 mods, against the warm load (min / median)",
        minMedian(r.check, "ms") + " (" + figure(ratio, "x", 2) + ")",
        "warm load " + minMedian(r.load, "ms"), "<= 1.5 x", ratio <= 1.5);
  }
  if (r.eightJobs.median > 0) {
    const double speedUp = r.oneJob.median / r.eightJobs.median;
    reportTarget(
        "repository-check, 240 thumbnails served 20 ms late, 8 jobs against 1 (min / median)",
        minMedian(r.eightJobs, "ms") + " (" + figure(speedUp, "x", 1) + " faster)",
        "1 job " + minMedian(r.oneJob, "ms"), ">= 6 x", speedUp >= 6);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::isChild()) {
    if (argc >= 3 && std::string(argv[1]) == "load") return bench::loadCatalogueInChild(argv[2]);
    if (argc >= 5 && std::string(argv[1]) == "check")
      return childCheck(argv[2], std::string(argv[3]) == "thumbnails",
                        static_cast<unsigned>(std::atoi(argv[4])));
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
