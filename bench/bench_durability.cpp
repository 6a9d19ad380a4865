// What durable files cost: 10,000 thumbnails of 20 KB and one document of 621 MB, each written
// through FileReplacement (its data synced before the rename, the directory after), beside the
// same files written and renamed without the syncs, in the same run. Printed, not judged: the
// syncs are what a power loss needs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/support/stopwatch.h"
#include "repository/platform/files.h"

namespace {

using namespace repository;

// The same file put in place without any sync: written beside its target, then renamed.
bool writeWithoutSync(const std::string& target, std::string_view bytes) {
  const std::string temporary = target + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = writeAll(fd, bytes);
  return ::close(fd) == 0 && written && ::rename(temporary.c_str(), target.c_str()) == 0;
}

// Seconds to write `count` files of `bytes` into `directory` one after the other, each by `write`.
double timeWrites(const std::filesystem::path& directory, int count, const std::string& bytes,
                  const std::function<bool(const std::string&, std::string_view)>& write) {
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  // The page cache of earlier runs is written back first, so that neither side pays for it.
  ::sync();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i)
    if (!write((directory / (std::to_string(i) + ".png")).string(), bytes)) return -1;
  return bench::secondsSince(start);
}

void BM_DurableFilesAgainstUnsynced(benchmark::State& state) {
  std::string pattern = std::filesystem::temp_directory_path() / "bench-durability-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("cannot make a folder");
    return;
  }
  const std::filesystem::path root = pattern;
  const struct {
    const char* what;
    int count;
    std::size_t bytes;
  } cases[] = {{"10,000 thumbnails of 20 KB", 10'000, 20'000},
               {"a document of 621 MB", 1, 621'000'000}};
  const auto durable = [](const std::string& path, std::string_view bytes) {
    return replaceFile(fromUtf8(path), bytes);
  };
  for (auto _ : state) {
    for (const auto& c : cases) {
      const std::string bytes(c.bytes, 'b');
      const double synced = timeWrites(root / "synced", c.count, bytes, durable);
      const double unsynced = timeWrites(root / "unsynced", c.count, bytes, writeWithoutSync);
      if (synced < 0 || unsynced < 0) {
        state.SkipWithError("a file could not be written");
        break;
      }
      std::printf("%s: %.2f s with the syncs, %.2f s without (%.2f ms a file more)\n", c.what,
                  synced, unsynced, (synced - unsynced) * 1e3 / c.count);
    }
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_DurableFilesAgainstUnsynced)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
