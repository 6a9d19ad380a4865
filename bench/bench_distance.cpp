// Start-up at Internet distances: repositories on hosts a round trip of 50 or 100 ms away (ports of
// a loopback proxy that holds every byte back, bench/support/delay_proxy.h, in front of one memory
// server), each start in a process of its own, over plain HTTP and over HTTPS:
// - every start (the main documents fetched, their mods and locale documents fresh in the cache)
//   and the first start (all 30 documents fetched) of 10 repositories on 10 hosts, against the
//   same start of one repository in the same run (target: at most 1.5 x);
// - 10 repositories of which 3 hosts take connections and never answer (target: the load within
//   1.2 x the first-data wait, 10 s);
// - the growth from 1 to 100 repositories at 100 ms;
// - bad input, printed: a list as long as a list may be (30,000 repositories) on one host that
//   takes no connection, 1,000 host names that do not resolve, 10,000 repositories on one host
//   that takes every connection and answers none.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/child_process.h"
#include "bench/support/delay_proxy.h"
#include "bench/support/local_authority.h"
#include "bench/support/memory_server.h"
#include "bench/support/targets.h"
#include "bench/support/warm_cache.h"
#include "repository/platform/files.h"
#include "repository/working_directory.h"
#include "tools/mods_generator.h"

namespace {

using namespace repository;
using namespace std::chrono_literals;
using bench::figure;

constexpr int kModsEach = 200;
constexpr int kPairs = 3;
constexpr double kFirstDataWait = 10.0;  // seconds, the program's own

bench::LocalAuthority* authority = nullptr;

// A working directory for child starts, removed at the end.
class Directory {
 public:
  Directory() {
    std::string pattern = std::filesystem::temp_directory_path() / "bench-distance-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
    std::filesystem::create_directories(root_ / nativePath(kThumbnailDirectory));
  }
  ~Directory() { std::filesystem::remove_all(root_); }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  std::string path() const { return root_.string(); }
  void put(TextView name, std::string_view bytes) const {
    replaceFile(fromUtf8((root_ / nativePath(name)).string()), bytes);
  }
  // Back to a first start: nothing in the cache.
  void emptyCache() const {
    for (const auto& entry : std::filesystem::directory_iterator(root_ / "repositories"))
      if (entry.path().extension() == ".json") std::filesystem::remove(entry.path());
  }

 private:
  std::filesystem::path root_;
};

// Repositories on hosts at a distance: repository i on proxy port i (of `hosts`), its main, mods
// and locale documents all there; the last `dead` hosts take connections and never answer.
class DistantCatalogue {
 public:
  DistantCatalogue(int repositories, int hosts, std::chrono::milliseconds roundTrip, bool tls,
                   int dead = 0)
      : proxy_(hosts, roundTrip, dead) {
    const std::string scheme = tls ? "https://" : "http://";
    std::map<std::string, std::string> bodies;
    tools::ModsDocumentOptions options;
    options.mods = kModsEach;
    for (int i = 0; i < repositories; ++i) {
      const std::string r = "/r" + std::to_string(i);
      const std::string base = scheme + "127.0.0.1:" + std::to_string(proxy_.port(i % hosts)) + r;
      options.seed = static_cast<std::uint32_t>(i + 1);
      options.firstModId = i * kModsEach;
      Listed repository{base + "/", {}};
      const auto add = [&](const std::string& target, std::string body) {
        repository.documents.emplace_back(
            scheme + "127.0.0.1:" + std::to_string(proxy_.port(i % hosts)) + target, body);
        bodies[target] = std::move(body);
      };
      add(r + "/", R"({"repository": {"name": "R)" + std::to_string(i) +
                       R"("}, "mods": {"url": ")" + base +
                       R"(/mods.json", "age": 1000000000}, "locale": {"url": ")" + base +
                       R"(/locale.json", "age": 1000000000}})");
      add(r + "/mods.json", tools::generateModsDocument(options));
      add(r + "/locale.json", R"({"en": {"mods": "Mods"}})");
      repositories_.push_back(std::move(repository));
    }
    server_ = std::make_unique<bench::MemoryServer>(
        std::move(bodies), bench::MemoryServer::Options{
                               .otherwise = {},
                               .delay = {},
                               .concurrent = true,
                               .tls = tls ? std::optional(authority->serving()) : std::nullopt});
    proxy_.forwardTo(server_->port());
  }

  bool ready() const { return server_->ready() && proxy_.ready(); }

  // The first `count` repositories, listed in a working directory, with every document of theirs
  // cached from an earlier run (`warm`) or none (a first start).
  void prepare(const Directory& directory, int count, bool warm) const {
    std::string list;
    directory.emptyCache();
    for (int i = 0; i < count; ++i) {
      const Listed& repository = repositories_[static_cast<std::size_t>(i)];
      list += repository.url + "\r\n";
      if (warm)
        for (const auto& [url, body] : repository.documents)
          directory.put(getRepositoryFile(fromLatin1(url)), body);
    }
    directory.put(kRepositoryList, list);
  }

 private:
  struct Listed {
    std::string url;
    std::vector<std::pair<std::string, std::string>> documents;  // address and body
  };

  bench::DelayProxy proxy_;
  std::unique_ptr<bench::MemoryServer> server_;
  std::vector<Listed> repositories_;
};

// One start in a process of its own: its seconds, and whether it loaded `mods` mods.
struct Start {
  bool ok = false;
  double seconds = 0;
};
Start start(const Directory& directory, int mods) {
  const auto child =
      bench::runChild({"load", directory.path()}, {"SSL_CERT_FILE=" + authority->bundleFile()});
  if (!child.ok || child.figures.size() < 2) return {};
  return {static_cast<int>(child.figures[1]) == mods, child.figures[0]};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

const char* protocolOf(bool tls) {
  return tls ? "HTTPS" : "HTTP";
}

// 10 repositories on 10 hosts against one, every start and first start, back to back.
void BM_TenRepositoriesAgainstOne(benchmark::State& state) {
  const auto roundTrip = std::chrono::milliseconds(state.range(0));
  const bool tls = state.range(1) != 0;
  const DistantCatalogue catalogue(10, 10, roundTrip, tls);
  const Directory directory;
  if (!authority->ready() || !catalogue.ready()) {
    state.SkipWithError("cannot set up the servers");
    return;
  }
  for (auto _ : state) {
    for (const bool warm : {true, false}) {
      std::vector<double> one, ten, ratios;
      for (int pair = 0; pair < kPairs; ++pair) {
        catalogue.prepare(directory, 1, warm);
        const Start single = start(directory, kModsEach);
        catalogue.prepare(directory, 10, warm);
        const Start all = start(directory, 10 * kModsEach);
        if (!single.ok || !all.ok) {
          state.SkipWithError("a start did not load every mod");
          return;
        }
        one.push_back(single.seconds * 1e3);
        ten.push_back(all.seconds * 1e3);
        ratios.push_back(all.seconds / single.seconds);
      }
      const double ratio = median(ratios);
      const std::string what = std::string(warm ? "every start" : "first start") + ", " +
                               protocolOf(tls) + " at " + std::to_string(roundTrip.count()) +
                               " ms: 10 repositories on 10 hosts against one";
      std::printf("%s: %s against %s (medians of %d pairs)\n", what.c_str(),
                  figure(median(ten), "ms", 0).c_str(), figure(median(one), "ms", 0).c_str(),
                  kPairs);
      bench::reportTarget(what, figure(median(ten), "ms", 0) + " (" + figure(ratio, "x", 2) + ")",
                          "one: " + figure(median(one), "ms", 0), "<= 1.5 x", ratio <= 1.5);
      state.counters[warm ? "every_x" : "first_x"] = ratio;
    }
  }
}
BENCHMARK(BM_TenRepositoriesAgainstOne)
    ->ArgsProduct({{50, 100}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ThreeDeadHostsAmongTen(benchmark::State& state) {
  const bool tls = state.range(0) != 0;
  const DistantCatalogue catalogue(10, 10, 100ms, tls, 3);
  const Directory directory;
  if (!authority->ready() || !catalogue.ready()) {
    state.SkipWithError("cannot set up the servers");
    return;
  }
  for (auto _ : state) {
    for (const bool warm : {true, false}) {
      catalogue.prepare(directory, 10, warm);
      // The dead hosts' repositories load from the cache of an earlier run, or not at all.
      const Start load = start(directory, (warm ? 10 : 7) * kModsEach);
      if (!load.ok) {
        state.SkipWithError("a start did not load the mods it could");
        return;
      }
      const std::string what = std::string(warm ? "every start" : "first start") + ", " +
                               protocolOf(tls) +
                               " at 100 ms: 3 of 10 hosts take connections "
                               "and never answer";
      bench::reportTarget(what, figure(load.seconds, "s", 2),
                          "first-data wait " + figure(kFirstDataWait, "s", 0), "<= 1.2 x the wait",
                          load.seconds <= 1.2 * kFirstDataWait);
    }
  }
}
BENCHMARK(BM_ThreeDeadHostsAmongTen)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GrowthAt100Milliseconds(benchmark::State& state) {
  constexpr int kSizes[] = {1, 10, 50, 100};
  for (auto _ : state) {
    std::printf(
        "\ngrowth at 100 ms, one host a repository (ms, each start in a process of its own)\n");
    std::printf("%-14s %10s %10s %10s %10s\n", "repositories", "HTTP every", "HTTP first",
                "HTTPS every", "HTTPS first");
    std::map<std::pair<int, bool>, std::pair<double, double>> figures;
    for (const bool tls : {false, true}) {
      const DistantCatalogue catalogue(100, 100, 100ms, tls);
      const Directory directory;
      if (!authority->ready() || !catalogue.ready()) {
        state.SkipWithError("cannot set up the servers");
        return;
      }
      for (const int size : kSizes) {
        catalogue.prepare(directory, size, true);
        const Start every = start(directory, size * kModsEach);
        catalogue.prepare(directory, size, false);
        const Start first = start(directory, size * kModsEach);
        if (!every.ok || !first.ok) {
          state.SkipWithError("a start did not load every mod");
          return;
        }
        figures[{size, tls}] = {every.seconds * 1e3, first.seconds * 1e3};
      }
    }
    for (const int size : kSizes)
      std::printf("%-14d %10.0f %10.0f %10.0f %10.0f\n", size, figures[{size, false}].first,
                  figures[{size, false}].second, figures[{size, true}].first,
                  figures[{size, true}].second);
    std::printf("\n");
  }
}
BENCHMARK(BM_GrowthAt100Milliseconds)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A loopback port that takes no connection: a listener whose accept queue is full.
class FullPort {
 public:
  FullPort() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < 8; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      queued_.push_back(fd);
    }
  }
  ~FullPort() {
    for (const int fd : queued_)
      ::close(fd);
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> queued_;
};

// Lists that try the waits and the limits: each start ends, within the waits.
void BM_BadInput(benchmark::State& state) {
  const FullPort full;
  const bench::DelayProxy mute(1, 0ms, 1);  // its one port takes every connection, answers none
  const Directory directory;
  const auto listOf = [&directory](int count, const auto& url) {
    std::string list;
    for (int i = 0; i < count; ++i)
      list += url(i) + "\r\n";
    directory.emptyCache();
    directory.put(kRepositoryList, list);
  };
  const struct {
    const char* name;
    int count;
    std::function<std::string(int)> url;
  } cases[] = {
      // A list of 100,000 such addresses is longer than the 1 MiB a list may have (and is not
      // read); this is as many as a list holds.
      {"30,000 repositories on one host that takes no connection", 30'000,
       [&full](int i) {
         return "http://127.0.0.1:" + std::to_string(full.port()) + "/" + std::to_string(i);
       }},
      {"1,000 host names that do not resolve", 1'000,
       [](int i) { return "http://r" + std::to_string(i) + ".invalid/"; }},
      {"10,000 repositories on one host that takes every connection and answers none", 10'000,
       [&mute](int i) {
         return "http://127.0.0.1:" + std::to_string(mute.port(0)) + "/r" + std::to_string(i);
       }},
  };
  for (auto _ : state) {
    for (const auto& c : cases) {
      listOf(c.count, c.url);
      const Start load = start(directory, 0);
      std::printf("bad input, %s: the load ends after %s\n", c.name,
                  load.ok ? figure(load.seconds, "s", 2).c_str() : "FAILING");
    }
  }
}
BENCHMARK(BM_BadInput)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (bench::isChild()) {
    if (argc >= 3 && std::string(argv[1]) == "load") return bench::loadCatalogueInChild(argv[2]);
    return 2;
  }
  bench::LocalAuthority local;
  authority = &local;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
