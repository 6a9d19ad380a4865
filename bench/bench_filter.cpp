// filterMods over 100,000 generated mods in a few repositories, for the empty text, one word and
// three words, side by side with a naive filter that lower-cases every field at every call. The
// rows go to a port that only counts them, so the figures are the module's own work.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "bench/support/counting_gui.h"
#include "bench/support/milliseconds_reporter.h"
#include "repository/repository.h"
#include "repository/view/filter.h"

namespace repository {
namespace {

using bench::CountingGui;

constexpr int kMods = 100000;
constexpr int kRepositories = 4;

const char* const kNameWords[] = {
    "Dragon",       "Armor",       "Sword",      "Enhanced",
    "Realistic",    "Lighting",    "Textures",   "Overhaul",
    "Castle",       "Forest",      "Magic",      "Spell",
    "Pack",         "Weather",     "Sounds",     "Music",
    "Hunter",       "Quest",       "Ancient",    "Shadow",
    "Iron",         "Steel",       "Elven",      "Dwarven",
    "Orc",          "Village",     "City",       "Dungeon",
    "Cave",         "Mountain",    "River",      "Horse",
    "Wolf",         "Bear",        "Follower",   "Companion",
    "Interface",    "Menu",        "Map",        "Inventory",
    "Crafting",     "Smithing",    "Alchemy",    "Potion",
    "Arrow",        "Bow",         "Shield",     "Helmet",
    "Boots",        "Gloves",      "Ring",       "Amulet",
    "Ship",         "Boat",        "Bridge",     "Tower",
    "Temple",       "Ruins",       "Winter",     "Summer",
    "Night",        "Fire",        "Frost",      "Storm",
    "\u00c9dition", "St\u00e4dte", "Na\u00efve", "\u00dcbersetzung",
};
const char* const kTags[] = {
    "armor",    "weapons",   "textures", "lighting", "gameplay",  "immersion", "quests",
    "npc",      "ui",        "audio",    "music",    "models",    "animation", "fixes",
    "cheats",   "utilities", "magic",    "crafting", "followers", "housing",   "locations",
    "overhaul", "lore",      "combat",   "stealth",  "survival",  "weather",   "performance",
    "patches",  "fantasy",   "realism",  "modern",
};
const char* const kStates[] = {"released", "beta", "alpha", "wip", "outdated"};
const char* const kSyllables[] = {"ka", "ro",  "mi", "tel", "an", "dor", "sha", "vin",
                                  "el", "gar", "th", "us",  "qu", "ix",  "lo",  "ben"};

Text text(const std::string& utf8) {
  return fromUtf8(utf8);
}

std::vector<repo_mods> generateRepositories() {
  std::mt19937 random(20240517);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<Text> authors;
  for (int i = 0; i < 2000; ++i) {
    std::string name;
    for (int s = 2 + pick(3); s > 0; --s)
      name += kSyllables[pick(std::size(kSyllables))];
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    if (pick(3) == 0) name += std::to_string(pick(100));
    authors.push_back(text(name));
  }
  std::vector<repo_mods> repositories(kRepositories);
  for (int i = 0; i < kMods; ++i) {
    repo_mods& repository = repositories[static_cast<std::size_t>(i % kRepositories)];
    const auto keep = [&](TextView t) { return repository.pool.keep(t); };
    mod m;
    m.mod_id = i + 1;
    std::string name;
    for (int w = 2 + pick(3); w > 0; --w) {
      if (!name.empty()) name += ' ';
      name += kNameWords[pick(std::size(kNameWords))];
    }
    if (pick(4) == 0) {
      name += ' ';
      name += std::to_string(2 + pick(5));
    }
    m.name = keep(text(name));
    m.author_id = pick(2000);
    m.author_name = keep(authors[static_cast<std::size_t>(m.author_id)]);
    m.thumbnail =
        Address(nullptr, keep(text("http://127.0.0.1:8765/thumbs/" + std::to_string(i) + ".png")));
    m.views = pick(1000000);
    m.downloads = pick(100000);
    m.likes = pick(5000);
    m.changed = 1700000000 - i;
    std::vector<Text> tags;
    for (int t = 1 + pick(5); t > 0; --t)
      tags.push_back(text(kTags[pick(std::size(kTags))]));
    m.tags = TagList::of(tags, repository.pool);
    m.tags_string = m.tags.joined();
    m.version = keep(text(std::to_string(pick(4)) + "." + std::to_string(pick(20)) + "." +
                          std::to_string(pick(10))));
    m.state = keep(text(kStates[pick(std::size(kStates))]));
    m.url = Address(nullptr, keep(text("http://127.0.0.1:8765/mods/" + std::to_string(i))));
    repository.mods.push_back(m);
  }
  return repositories;
}

// Row texts rendered as each row is appended, as a direct reading of the rules would have it.
class RenderedRows final : public RowTexts {
 public:
  TextView rowText(std::size_t key) override { return texts[key]; }
  std::vector<Text> texts;
};

// The filter as a direct reading of the rules would write it: every field of every mod is
// lower-cased afresh at every call, each word is looked for in the copies, and every matching
// row is rendered.
void naiveFilterMods(Gui& gui, RenderedRows& rows, const ModRepositories& map,
                     const std::vector<column_def>& definitions, TextView search) {
  gui.suspendRedraw(0);
  gui.removeAllRows(0);
  rows.texts.clear();
  std::vector<Text> words;
  for (std::size_t start = 0;;) {
    const std::size_t space = search.find(u' ', start);
    Text word(search.substr(start, space == TextView::npos ? TextView::npos : space - start));
    for (char16_t& c : word)
      c = toLower(c);
    words.push_back(std::move(word));
    if (space == TextView::npos) break;
    start = space + 1;
  }
  const auto lower = [](TextView field) {
    Text copy(field);
    for (char16_t& c : copy)
      c = toLower(c);
    return copy;
  };
  const auto contains = [](const Text& field, const Text& word) {
    return !field.empty() && field.find(word) != Text::npos;
  };
  map.forEach([&](const Text&, const repo_mods& repository) {
    for (const mod& m : repository.mods) {
      bool match = search.empty();
      if (!match) {
        const Text author = lower(m.author_name.text()), name = lower(m.name.text());
        std::vector<Text> tags;
        for (const TextRef tag : m.tags)
          tags.push_back(lower(tag.text()));
        std::size_t count = 0;
        for (const Text& word : words) {
          bool found = word.empty() || contains(author, word) || contains(name, word);
          for (std::size_t t = 0; !found && t < tags.size(); ++t)
            found = contains(tags[t], word);
          count += found;
        }
        match = count == words.size();
      }
      if (!match) continue;
      Text& row = rows.texts.emplace_back();
      appendRowText(row, definitions, m);
      gui.appendRow(0, rows, rows.texts.size() - 1, &m);
    }
  });
  gui.resumeRedraw(0);
  gui.repaint(0);
}

struct Fixture {
  CountingGui gui;
  Repository module{Environment{.gui = &gui}};

  Fixture() {
    auto repositories = generateRepositories();
    for (int r = 0; r < kRepositories; ++r)
      module.modRepositories().store(
          text("http://127.0.0.1:8765/repository" + std::to_string(r) + "/mods.json"),
          std::move(repositories[static_cast<std::size_t>(r)]));
    module.columnView().registerListGadget(0, {{u"name", 240},
                                               {u"version", 60},
                                               {u"author_name", 100},
                                               {u"state", 60},
                                               {u"tags_string", 200},
                                               {u"downloads", 60},
                                               {u"likes", 40}});
    module.filter().registerWindow(0);
    module.filter().filterMods(u"");  // the index is built once per load, not per keystroke
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

const char* const kQueryNames[] = {"empty", "one_word", "three_words", "pasted_10k"};

// The search texts, by position in kQueryNames. The last one is 10,000 characters of pasted
// words, to show that a long text costs no more than its few distinct words.
const std::vector<Text>& queries() {
  static const std::vector<Text> texts = [] {
    Text pasted;
    for (std::size_t i = 0; pasted.size() < 10000; ++i) {
      pasted += text(kNameWords[i % std::size(kNameWords)]);
      pasted += u' ';
    }
    pasted.resize(10000);
    return std::vector<Text>{u"", u"dragon", u"dragon armor fantasy", pasted};
  }();
  return texts;
}

void BM_FilterMods(benchmark::State& state) {
  Fixture& f = fixture();
  const TextView query = queries()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state)
    f.module.filter().filterMods(query);
  state.counters["rows"] = static_cast<double>(f.gui.rows);
  state.SetLabel(kQueryNames[state.range(0)]);
}

void BM_NaiveFilterMods(benchmark::State& state) {
  Fixture& f = fixture();
  const TextView query = queries()[static_cast<std::size_t>(state.range(0))];
  RenderedRows rows;
  for (auto _ : state)
    naiveFilterMods(f.gui, rows, f.module.modRepositories(), f.module.columnView()._columns(),
                    query);
  state.counters["rows"] = static_cast<double>(f.gui.rows);
  state.SetLabel(kQueryNames[state.range(0)]);
}

// The one-off cost of the first search for a word after loading, which makes the index's text.
void BM_BuildSearchIndex(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<std::size_t> hits;
  for (auto _ : state) {
    SearchIndex index;
    index.update(f.module.modRepositories());
    index.select(SearchQuery(u"zzzz"), hits);
    benchmark::DoNotOptimize(hits.size());
  }
}

BENCHMARK(BM_FilterMods)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
// The naive filter would take seconds on the pasted text: it tries every word on every mod.
BENCHMARK(BM_NaiveFilterMods)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSearchIndex)->Unit(benchmark::kMillisecond);

// Keeps the time of every run so that the ratios can be printed after the table.
}  // namespace
}  // namespace repository

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  repository::bench::MillisecondsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int q = 0; q < 3; ++q) {
    std::string suffix = "/";
    suffix += std::to_string(q);
    const auto indexed = reporter.milliseconds.find("BM_FilterMods" + suffix);
    const auto naive = reporter.milliseconds.find("BM_NaiveFilterMods" + suffix);
    if (indexed == reporter.milliseconds.end() || naive == reporter.milliseconds.end()) continue;
    std::printf(
        "%-12s filterMods %8.2f ms   naive %8.2f ms   naive/filterMods %6.2f%s\n",
        repository::kQueryNames[q], indexed->second, naive->second, naive->second / indexed->second,
        q == 1 ? (indexed->second <= 16.0 ? "   (target 16 ms: met)" : "   (target 16 ms: MISSED)")
               : "");
  }
  benchmark::Shutdown();
  return 0;
}
