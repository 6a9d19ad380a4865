// TLS from loopback servers, in one run:
// - 256 MiB over TLS: our download against the curl command-line client from the same server, both
//   verifying its certificate against the same authority (target: at least 0.9 x curl's
//   throughput);
// - the start of 10 repositories with a warm cache, their main documents fetched over TLS, against
//   the same start over plain HTTP, each start in a process of its own: the cost of the handshakes
//   (and of reading the system's trust store once), printed with its figures.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/support/against_curl.h"
#include "bench/support/child_process.h"
#include "bench/support/local_authority.h"
#include "bench/support/memory_server.h"
#include "bench/support/pairs.h"
#include "bench/support/stopwatch.h"
#include "bench/support/targets.h"
#include "bench/support/warm_cache.h"
#include "repository/platform/files.h"
#include "repository/platform/http.h"

namespace {

using namespace repository;
using bench::figure;

using bench::kDownloadBodyBytes;
using bench::runCurl;
// Ten repositories of 1,000 mods each: every start must report all 10,000, which the start
// benchmark checks.
constexpr int kRepositories = 10;
constexpr int kModsEach = 1'000;
// Each pair is one start over TLS followed at once by one over plain HTTP.
constexpr int kStartPairs = 15;

// main sets this before any benchmark runs, to an authority on main's stack that outlives them
// all. The benchmarks dereference it without a check.
bench::LocalAuthority* authority = nullptr;

void BM_DownloadOverTlsAgainstCurl(benchmark::State& state) {
  bench::MemoryServer::Options options;
  options.tls = authority->serving();
  bench::MemoryServer server({{"/body.bin", bench::downloadBody()}}, options);
  if (!authority->ready() || !server.ready()) {
    state.SkipWithError("cannot set up the loopback TLS server");
    return;
  }
  const std::string ours = (authority->directory() / "ours.bin").string();
  const std::string theirs = (authority->directory() / "curl.bin").string();
  const std::string url = server.url("/body.bin");
  HttpOptions http;
  // Our client trusts the same authority that curl gets through --cacert, so both pay for
  // verifying the server's certificate.
  http.trust = authority->trust();

  double oursSeconds = 0;
  double curlSeconds = 0;
  bool curlFirst = false;
  for (auto _ : state) {
    // Alternating the order spreads the cost of the page cache's write-back evenly.
    for (int turn = 0; turn < 2; ++turn) {
      // When curlFirst is true, curl takes turn 0; otherwise it takes turn 1. curlFirst flips
      // after every iteration, so over the six iterations each tool goes first three times.
      const bool curlTurn = (turn == 0) == curlFirst;
      const auto start = std::chrono::steady_clock::now();
      // A turn counts only if the file has exactly the body's size. Any failure stops this
      // benchmark with an error.
      const bool ok = curlTurn ? runCurl(url, theirs, {"--cacert", authority->certificateFile()}) &&
                                     std::filesystem::file_size(theirs) == kDownloadBodyBytes
                               : downloadToFile(fromLatin1(url), fromUtf8(ours), http) ==
                                     static_cast<std::int64_t>(kDownloadBodyBytes);
      const double elapsed = bench::secondsSince(start);
      if (!ok) {
        state.SkipWithError(curlTurn ? "curl failed" : "downloadToFile failed");
        return;
      }
      (curlTurn ? curlSeconds : oursSeconds) += elapsed;
      // With manual time, only our download becomes the iteration time reported by the framework.
      // curl's is kept aside for the ratio.
      if (!curlTurn) state.SetIterationTime(elapsed);
      // Each file is removed after its turn, so the next download writes a new file.
      std::filesystem::remove(curlTurn ? theirs : ours);
    }
    curlFirst = !curlFirst;
  }
  // Total megabytes over all iterations: 268,435,456 bytes times 6 is about 1,610.6 MB.
  const double megabytes = static_cast<double>(kDownloadBodyBytes) * state.iterations() / 1e6;
  state.counters["ours_MBps"] = megabytes / oursSeconds;
  state.counters["curl_MBps"] = megabytes / curlSeconds;
  // curl's time over ours equals our throughput over curl's. At 0.9 we may take up to about 1.11
  // times curl's time.
  state.counters["ours/curl"] = curlSeconds / oursSeconds;
  bench::reportTarget(
      "download of 256 MiB over TLS from a loopback server, against curl over TLS (both verifying)",
      figure(megabytes / oursSeconds, "MB/s", 0) + " (" +
          figure(curlSeconds / oursSeconds, "x", 2) + ")",
      "curl " + figure(megabytes / curlSeconds, "MB/s", 0), ">= 0.9 x",
      curlSeconds / oursSeconds >= 0.9);
}
BENCHMARK(BM_DownloadOverTlsAgainstCurl)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_StartOverTlsAgainstPlainHttp(benchmark::State& state) {
  const auto documents = bench::generateModsDocuments(kRepositories, kModsEach);
  std::map<std::string, std::string> mains;
  // Keys run from "/r0/" to "/r9/", one main document for each repository.
  for (std::size_t i = 0; i < documents.size(); ++i)
    mains["/r" + std::to_string(i) + "/"] = bench::mainDocument(i, i < 2);
  bench::MemoryServer::Options secure;
  secure.tls = authority->serving();
  const bench::MemoryServer tlsServer(mains, secure);
  const bench::MemoryServer plainServer(mains);
  if (!authority->ready() || !tlsServer.ready() || !plainServer.ready()) {
    state.SkipWithError("cannot start the loopback servers");
    return;
  }
  // Each cache points the same documents at one of the two servers, so the two starts differ only
  // in transport.
  const bench::WarmCache tlsCache(documents, tlsServer.url(""), false);
  const bench::WarmCache plainCache(documents, plainServer.url(""), false);
  // Both children get the same bundle path, the plain HTTP start included, so only the TLS start
  // has any use for it.
  const std::vector<std::string> environment = {"SSL_CERT_FILE=" + authority->bundleFile()};
  bench::Pairs pairs;
  for (auto _ : state) {
    for (int run = 0; run < kStartPairs; ++run) {
      // The "load" argument is handled in main, which hands the cache path to the child's loader.
      const auto overTls = bench::runChild({"load", tlsCache.path()}, environment);
      const auto overHttp = bench::runChild({"load", plainCache.path()}, environment);
      const double expected = kRepositories * kModsEach;
      // figures[0] is the start's time, converted below to milliseconds; figures[1] is the count
      // of mods loaded, which must equal 10,000 for both starts.
      if (!overTls.ok || !overHttp.ok || overTls.figures.size() < 2 ||
          overHttp.figures.size() < 2 || overTls.figures[1] != expected ||
          overHttp.figures[1] != expected) {
        state.SkipWithError("a start did not load every mod");
        return;
      }
      pairs.add(overTls.figures[0] * 1e3, overTls, overHttp.figures[0] * 1e3, overHttp);
    }
  }
  // The difference of the medians: 180 ms over TLS against 150 ms over HTTP gives 30 ms in all, or
  // 3 ms a repository.
  const double extra = pairs.ours().median - pairs.reference().median;
  state.counters["tls_ms"] = pairs.ours().median;
  state.counters["http_ms"] = pairs.reference().median;
  state.counters["per_repository_ms"] = extra / kRepositories;
  std::printf(
      "start of %d repositories (%d mods each), warm cache, main documents over TLS against plain "
      "HTTP: %s\nthe handshakes and the trust store cost %s in all, %s a repository (medians)\n",
      kRepositories, kModsEach, pairs.describe("TLS", "HTTP").c_str(),
      figure(extra, "ms", 1).c_str(), figure(extra / kRepositories, "ms", 2).c_str());
}
BENCHMARK(BM_StartOverTlsAgainstPlainHttp)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

// A child must take its path before the benchmark library sees the arguments. argv[2] is the cache
// path, and any other call exits with 2.
int main(int argc, char** argv) {
  if (bench::isChild()) {
    if (argc >= 3 && std::string(argv[1]) == "load") return bench::loadCatalogueInChild(argv[2]);
    return 2;
  }
  // Lives for the rest of main, past every benchmark that uses it through authority.
  bench::LocalAuthority local;
  authority = &local;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
