// Download throughput from a loopback server: our downloadToFile against the curl command line
// client, fetching the same 256 MiB body from the same in-memory server into files, in one run.
// The counters give both throughputs and the ratio ours/curl (the target is at least 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/against_curl.h"
#include "bench/support/memory_server.h"
#include "bench/support/stopwatch.h"
#include "bench/support/targets.h"
#include "repository/platform/http.h"

namespace {

using repository::bench::kDownloadBodyBytes;
using repository::bench::runCurl;

// Each iteration downloads the body twice, once with curl and once with downloadToFile, and the
// order of the two alternates. If setup fails, the run is skipped before any iteration, so neither
// time sum is ever filled.
void BM_DownloadAgainstCurl(benchmark::State& state) {
  repository::bench::MemoryServer server({{"/body.bin", repository::bench::downloadBody()}});
  // mkdtemp replaces the trailing XXXXXX in place, so the string must be mutable and end in those
  // six characters. Afterwards the string holds the name of the directory it created.
  std::string pattern = (std::filesystem::temp_directory_path() / "bench-download-XXXXXX");
  if (!server.ready() || ::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("cannot start the loopback server or create a temporary directory");
    return;
  }
  const std::filesystem::path directory = pattern;
  const std::string ours = (directory / "ours.bin").string();
  const std::string theirs = (directory / "curl.bin").string();
  const std::string url = server.url("/body.bin");

  double oursSeconds = 0;
  double curlSeconds = 0;
  bool curlFirst = false;
  for (auto _ : state) {
    // Alternating the order spreads the cost of the page cache's write-back evenly.
    for (int turn = 0; turn < 2; ++turn) {
      // With curlFirst false, turn 0 gives (true == false), so ours goes first, and turn 1 gives
      // curl. Flipping curlFirst after each iteration swaps the order.
      const bool curlTurn = (turn == 0) == curlFirst;
      const auto start = std::chrono::steady_clock::now();
      bool ok;
      if (curlTurn) {
        // A curl run counts only if the file it left has exactly the full body size. Our run
        // counts only if the byte count returned equals it.
        ok = runCurl(url, theirs) && std::filesystem::file_size(theirs) == kDownloadBodyBytes;
      } else {
        ok =
            repository::downloadToFile(repository::fromLatin1(url), repository::fromLatin1(ours)) ==
            static_cast<std::int64_t>(kDownloadBodyBytes);
      }
      const double elapsed = repository::bench::secondsSince(start);
      if (!ok) {
        state.SkipWithError(curlTurn ? "curl failed" : "downloadToFile failed");
        break;
      }
      (curlTurn ? curlSeconds : oursSeconds) += elapsed;
      // Under UseManualTime, only our elapsed time becomes the iteration time, so the table's
      // milliseconds are ours alone. Curl's time shows only in the counters.
      if (!curlTurn) state.SetIterationTime(elapsed);
      // Each file is deleted after its turn, so every download writes to a path with no earlier
      // file left there.
      std::filesystem::remove(curlTurn ? theirs : ours);
    }
    curlFirst = !curlFirst;
  }
  std::filesystem::remove_all(directory);
  // A failure on the very first turn leaves at least one sum at zero, and this check keeps the
  // divisions below from dividing by zero.
  if (oursSeconds > 0 && curlSeconds > 0) {
    const double megabytes = static_cast<double>(kDownloadBodyBytes) * state.iterations() / 1e6;
    state.counters["ours_MBps"] = megabytes / oursSeconds;
    state.counters["curl_MBps"] = megabytes / curlSeconds;
    // The ratio is curl's time over ours: curl at 2.0 s and ours at 1.6 s gives 1.25, which meets
    // the target of at least 1.
    state.counters["ours/curl"] = curlSeconds / oursSeconds;
    using repository::bench::figure;
    repository::bench::reportTarget(
        "download of 256 MiB from a loopback server, against the curl command-line client",
        figure(megabytes / oursSeconds, "MB/s", 0) + " (" +
            figure(curlSeconds / oursSeconds, "x", 2) + ")",
        "curl " + figure(megabytes / curlSeconds, "MB/s", 0), ">= 1.0 x",
        curlSeconds / oursSeconds >= 1.0);
  }
}
BENCHMARK(BM_DownloadAgainstCurl)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
