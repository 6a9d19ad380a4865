// filterMods over 100,000 generated mods into the real Qt list of the test window on the
// offscreen platform. The whole refill, as one costs the user: the module's matching and row
// rendering, the model filled in one reset, the window repainted at once, and the events the
// refill leaves queued. Side by side in the same run: the refill into the model of a hidden
// window (no drawing), and the module alone with rows that go nowhere. Each case runs ten times
// and the medians are what the table and the targets show: the machine is shared, and one slow
// repetition says more about the neighbours than about the refill.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/qt_gui.h"
#include "app/startup.h"
#include "bench/support/counting_gui.h"
#include "bench/support/milliseconds_reporter.h"
#include "bench/support/targets.h"
#include "repository/catalogue/binding.h"
#include "repository/repository.h"
#include "tools/mods_generator.h"

namespace repository {
namespace {

using bench::CountingGui;

constexpr int kMods = 100000;
constexpr int kRepositories = 4;

// The window over a loaded catalogue, in a working directory of its own that is removed again.
struct Fixture {
  Fixture() {
    directory =
        std::filesystem::temp_directory_path() / ("bench_qt_filter." + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    module.init();
    for (int r = 0; r < kRepositories; ++r) {
      tools::ModsDocumentOptions options;
      options.mods = kMods / kRepositories;
      options.seed = static_cast<std::uint32_t>(r + 1);
      options.firstModId = r * options.mods + 1;
      const auto document =
          module.json().readJsonText(fromUtf8(tools::generateModsDocument(options)));
      if (!document) continue;
      const Text url =
          fromLatin1("http://127.0.0.1:8765/repository" + std::to_string(r) + "/mods.json");
      module.modRepositories().store(url, readModsDocument(document->root()));
      bare.modRepositories().store(url, readModsDocument(document->root()));
    }
    presentCatalogue(module, gui, window);
    bare.columnView().registerListGadget(0, module.columnView().columns());
    bare.filter().registerWindow(0);
    bare.filter().filterMods(u"");
    QCoreApplication::processEvents();
  }
  ~Fixture() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
  }

  std::filesystem::path directory, previous;
  QtGui gui;
  Repository module{Environment{.gui = &gui}};
  MainWindow window;
  CountingGui counting;
  Repository bare{Environment{.gui = &counting}};
};

Fixture* fixture = nullptr;

const char* const kQueryNames[] = {"empty", "one_word", "three_words", "no_match"};
const char16_t* const kQueries[] = {u"", u"trains", u"realistic trains vehicles", u"zzzz"};

void BM_QtFilterMods(benchmark::State& state) {
  const TextView query = kQueries[state.range(0)];
  for (auto _ : state) {
    fixture->module.filter().filterMods(query);
    QCoreApplication::processEvents();
  }
  state.counters["rows"] = fixture->window.listModel().rowCount();
  state.SetLabel(kQueryNames[state.range(0)]);
}

// The same refills into the model of a hidden window, which nothing repaints: the module's work
// and the filling of the Qt model, without the drawing.
void BM_QtModelFilterMods(benchmark::State& state) {
  const TextView query = kQueries[state.range(0)];
  fixture->window.hide();
  for (auto _ : state) {
    fixture->module.filter().filterMods(query);
    QCoreApplication::processEvents();
  }
  fixture->window.show();
  QCoreApplication::processEvents();
  state.counters["rows"] = fixture->window.listModel().rowCount();
  state.SetLabel(kQueryNames[state.range(0)]);
}

// The same refills with rows that go nowhere: what the module's own work costs.
void BM_ModuleFilterMods(benchmark::State& state) {
  const TextView query = kQueries[state.range(0)];
  for (auto _ : state)
    fixture->bare.filter().filterMods(query);
  state.counters["rows"] = static_cast<double>(fixture->counting.rows);
  state.SetLabel(kQueryNames[state.range(0)]);
}

constexpr int kRepetitions = 10;

void repeated(benchmark::internal::Benchmark* b) {
  b->DenseRange(0, 3)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.2)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_QtFilterMods)->Apply(repeated);
BENCHMARK(BM_QtModelFilterMods)->Apply(repeated);
BENCHMARK(BM_ModuleFilterMods)->Apply(repeated);

}  // namespace
}  // namespace repository

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  auto fixture = std::make_unique<repository::Fixture>();
  repository::fixture = fixture.get();
  repository::bench::MillisecondsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Run names carry the run's settings ("BM_Name/0/min_time:0.200/repeats:10_median").
  const auto median = [&reporter](const char* name, int q) {
    const std::string prefix = std::string(name) + "/" + std::to_string(q) + "/";
    for (const auto& [run, milliseconds] : reporter.milliseconds)
      if (run.starts_with(prefix) && run.ends_with("_median")) return milliseconds;
    return -1.0;
  };
  // The refills with a target: every mod listed, and the list narrowed by one word.
  const struct {
    int query;
    const char* what;
  } targets[] = {{0, "empty text"}, {1, "one-word text"}};
  constexpr double kTargetMilliseconds = 8.0;
  const auto met = [&](double whole) { return whole >= 0 && whole <= kTargetMilliseconds; };

  std::printf("median of %d, ms/refill %14s %14s %14s\n", repository::kRepetitions, "whole refill",
              "without paint", "module alone");
  for (int q = 0; q < 4; ++q) {
    const double whole = median("BM_QtFilterMods", q);
    const bool targeted = q == targets[0].query || q == targets[1].query;
    std::printf("%-24s %14.2f %14.2f %14.2f%s\n", repository::kQueryNames[q], whole,
                median("BM_QtModelFilterMods", q), median("BM_ModuleFilterMods", q),
                !targeted    ? ""
                : met(whole) ? "   (target 8 ms for the whole refill: met)"
                             : "   (target 8 ms for the whole refill: MISSED)");
  }
  for (const auto& t : targets) {
    const double whole = median("BM_QtFilterMods", t.query);
    if (whole < 0) continue;  // left out by a filter
    repository::bench::reportTarget(
        std::string("Qt list refill, 100,000 mods, ") + t.what + ", repaint included (median of " +
            std::to_string(repository::kRepetitions) + ")",
        repository::bench::figure(whole, "ms", 2),
        "module alone " +
            repository::bench::figure(median("BM_ModuleFilterMods", t.query), "ms", 2),
        "<= 8 ms", met(whole));
  }
  repository::fixture = nullptr;
  fixture.reset();
  benchmark::Shutdown();
  return 0;
}
