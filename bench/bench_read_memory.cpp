// The peak memory of the read paths: a process of its own reads a 1 GiB file whole, with readFile
// (thumbnails and other files) and as the input of a document (FileBuffer), and its peak resident
// size, as the kernel counts it at its end (wait4), is set against the file's size (target: at
// most 1.1 x). The file is written into a temporary directory first and
// removed at the end. A child that only starts and ends gives the baseline that every process
// of this program has.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/stopwatch.h"
#include "bench/support/targets.h"
#include "repository/platform/file_buffer.h"
#include "repository/platform/files.h"

namespace {

constexpr std::int64_t kFileBytes = std::int64_t{1} << 30;
constexpr double kTarget = 1.1;

// A directory of its own holding a file of kFileBytes; removed with everything in it.
class LargeFile {
 public:
  LargeFile() {
    std::string pattern = std::filesystem::temp_directory_path() / "bench-read-memory-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    directory_ = pattern;
    path_ = directory_ / "document.json";
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<char>(' ' + i % 90);
    std::ofstream out(path_, std::ios::binary);
    for (std::int64_t written = 0; out && written < kFileBytes;
         written += static_cast<std::int64_t>(block.size()))
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    ready_ = out.good();
  }
  ~LargeFile() {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }
  LargeFile(const LargeFile&) = delete;
  LargeFile& operator=(const LargeFile&) = delete;

  bool ready() const { return ready_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path directory_;
  std::filesystem::path path_;
  bool ready_ = false;
};

// Runs `work` in a child process; its peak resident size in bytes, or -1 when it failed.
template <typename Work>
std::int64_t peakOfChild(Work work) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

void BM_ReadFilePeakMemory(benchmark::State& state) {
  const LargeFile file;
  if (!file.ready()) {
    state.SkipWithError("cannot write the 1 GiB file");
    return;
  }
  const repository::Text path = repository::fromUtf8(file.path().string());
  const std::int64_t baseline = peakOfChild([] { return true; });
  std::int64_t peak = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t read = peakOfChild([&] {
      const auto bytes = repository::readFile(path, kFileBytes);
      return bytes && static_cast<std::int64_t>(bytes->size()) == kFileBytes;
    });
    state.SetIterationTime(repository::bench::secondsSince(start));
    if (read < 0 || baseline < 0) {
      state.SkipWithError("the child could not read the file");
      return;
    }
    peak = std::max(peak, read);
  }
  const double ratio = static_cast<double>(peak) / static_cast<double>(kFileBytes);
  state.SetBytesProcessed(kFileBytes * state.iterations());
  state.counters["file_MiB"] = static_cast<double>(kFileBytes) / (1 << 20);
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["baseline_MiB"] = static_cast<double>(baseline) / (1 << 20);
  state.counters["peak/size"] = ratio;
  repository::bench::reportTarget("Read path peak memory, 1 GiB file (peak RSS / size)",
                                  repository::bench::figure(ratio, "x", 3), "-", "at most 1.1 x",
                                  ratio <= kTarget);
}
BENCHMARK(BM_ReadFilePeakMemory)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DocumentInputPeakMemory(benchmark::State& state) {
  const LargeFile file;
  if (!file.ready()) {
    state.SkipWithError("cannot write the 1 GiB file");
    return;
  }
  const repository::Text path = repository::fromUtf8(file.path().string());
  std::int64_t peak = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t read = peakOfChild([&] {
      repository::MemoryBudget budget;
      repository::FileBuffer input;
      return input.read(path, kFileBytes, &budget) == repository::FileBuffer::Status::Read &&
             static_cast<std::int64_t>(input.size()) == kFileBytes;
    });
    state.SetIterationTime(repository::bench::secondsSince(start));
    if (read < 0) {
      state.SkipWithError("the child could not read the file");
      return;
    }
    peak = std::max(peak, read);
  }
  const double ratio = static_cast<double>(peak) / static_cast<double>(kFileBytes);
  state.SetBytesProcessed(kFileBytes * state.iterations());
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["peak/size"] = ratio;
  repository::bench::reportTarget("Document input peak memory, 1 GiB file (peak RSS / size)",
                                  repository::bench::figure(ratio, "x", 3), "-", "at most 1.1 x",
                                  ratio <= kTarget);
}
BENCHMARK(BM_DocumentInputPeakMemory)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
