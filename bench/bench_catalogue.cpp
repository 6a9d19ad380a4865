// A start from a warm cache: 10 repositories of 10,000 mods each, their main documents fetched
// from a loopback server, their mods documents fresh in the cache (two of them encrypted), side by
// side with the bare parse of the same mods documents by the project's reader, both timed in a
// process of their own per iteration. The difference is
// what binding, decryption, sorting and prefixing add (target: at most 50 %). A second benchmark
// gives the AES-256 ECB-CTS decryption throughput (target: at least 1 GB/s).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/memory_server.h"
#include "repository/catalogue/mods_key.h"
#include "repository/platform/aes.h"
#include "repository/platform/files.h"
#include "repository/repository.h"
#include "repository/working_directory.h"
#include "tools/mods_generator.h"

namespace {

using namespace repository;

constexpr int kRepositories = 10;
constexpr int kModsEach = 10'000;
constexpr int kEncrypted = 2;

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A working directory with the cache of an earlier run; removed at the end.
class WarmCache {
 public:
  WarmCache() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-catalogue-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) return;
    directory_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
    std::filesystem::create_directories("repositories/thumbnails");
    std::filesystem::create_directories("plain");

    std::map<std::string, std::string> mains;
    for (int i = 0; i < kRepositories; ++i) {
      tools::ModsDocumentOptions options;
      options.mods = kModsEach;
      options.seed = static_cast<std::uint32_t>(i + 1);
      options.firstModId = i * kModsEach;
      const std::string document = tools::generateModsDocument(options);
      plainFiles_.push_back(fromLatin1("plain/" + std::to_string(i) + ".json"));
      replaceFile(plainFiles_.back(), document);
      bytes_ += document.size();
      documents_.push_back(document);
    }
    // The mods documents are fresh in the cache and never fetched: their URLs need no server.
    for (int i = 0; i < kRepositories; ++i) {
      const bool encrypted = i < kEncrypted;
      const std::string modsUrl = "http://mods.invalid/r" + std::to_string(i) + "/mods.json";
      mains["/r" + std::to_string(i) + "/"] =
          R"({"repository":{"name":"Repository )" + std::to_string(i) + R"("},"mods":{"url":")" +
          modsUrl + R"(","age":1000000000,"enc":")" + (encrypted ? "aes" : "") + "\"}}";
      const std::string& document = documents_[static_cast<std::size_t>(i)];
      replaceFile(getRepositoryFile(fromLatin1(modsUrl)),
                  encrypted ? *encryptEcbCts(modsKey(), document) : document);
    }
    server_ = std::make_unique<bench::MemoryServer>(std::move(mains));
    for (int i = 0; i < kRepositories; ++i)
      list_ += server_->url("/r" + std::to_string(i) + "/") + "\r\n";
    replaceFile(u"repositories/repositories.list", list_);
  }

  ~WarmCache() {
    server_.reset();
    if (directory_.empty()) return;
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
  }

  bool ready() const { return !directory_.empty() && server_ && server_->ready(); }
  const std::vector<Text>& plainFiles() const { return plainFiles_; }
  std::size_t bytes() const { return bytes_; }

 private:
  std::filesystem::path directory_, previous_;
  std::unique_ptr<bench::MemoryServer> server_;
  std::vector<Text> plainFiles_;
  std::vector<std::string> documents_;
  std::string list_;
  std::size_t bytes_ = 0;
};

// One start as the program makes it, in a process of its own: a catalogue is loaded once per run,
// into a heap that no earlier catalogue has left full of freed pieces. The bare parse follows in
// the same process. Returns false when the child failed or did not load every mod.
bool timeStartInFreshProcess(const WarmCache& cache, double& start, double& parse) {
  int channel[2];
  if (::pipe(channel) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::close(channel[0]);
    double times[2] = {-1, -1};
    auto begin = std::chrono::steady_clock::now();
    Repository module;
    module.log().setLogFile(u"output.log");
    module.catalogue().loadRepositoryList();
    times[0] = seconds(std::chrono::steady_clock::now() - begin);
    std::size_t mods = 0;
    module.modRepositories().forEach(
        [&](const Text&, const repo_mods& entry) { mods += entry.mods.size(); });
    if (mods != static_cast<std::size_t>(kRepositories * kModsEach)) times[0] = -1;
    begin = std::chrono::steady_clock::now();
    JsonReader reader;
    for (const Text& file : cache.plainFiles())
      benchmark::DoNotOptimize(reader.readJsonFile(file));
    times[1] = seconds(std::chrono::steady_clock::now() - begin);
    const bool sent = ::write(channel[1], times, sizeof times) == sizeof times;
    ::_exit(sent ? 0 : 1);  // the catalogue is released with the process, as at shutdown
  }
  ::close(channel[1]);
  double times[2] = {-1, -1};
  const bool received = ::read(channel[0], times, sizeof times) == sizeof times;
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!received || times[0] < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  start += times[0];
  parse += times[1];
  return true;
}

void BM_WarmStartSideBySideWithBareParse(benchmark::State& state) {
  WarmCache cache;
  if (!cache.ready()) {
    state.SkipWithError("cannot prepare the warm cache");
    return;
  }
  double start = 0, parse = 0;
  for (auto _ : state) {
    if (!timeStartInFreshProcess(cache, start, parse)) {
      state.SkipWithError("the start did not load every mod");
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["documents_MB"] = static_cast<double>(cache.bytes()) / 1e6;
  state.counters["start_ms"] = start / n * 1e3;
  state.counters["bare_parse_ms"] = parse / n * 1e3;
  state.counters["overhead_%"] = (start - parse) / parse * 100;
}
BENCHMARK(BM_WarmStartSideBySideWithBareParse)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

void BM_AesCtsDecryption(benchmark::State& state) {
  std::string plaintext(64u << 20, '\0');
  for (std::size_t i = 0; i < plaintext.size(); ++i)
    plaintext[i] = static_cast<char>(i * 31);
  plaintext.resize(plaintext.size() - 5);  // a stolen tail too
  const std::string ciphertext = *encryptEcbCts(modsKey(), plaintext);
  for (auto _ : state)
    benchmark::DoNotOptimize(decryptEcbCts(modsKey(), ciphertext));
  state.SetBytesProcessed(static_cast<std::int64_t>(ciphertext.size()) * state.iterations());
}
BENCHMARK(BM_AesCtsDecryption)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
