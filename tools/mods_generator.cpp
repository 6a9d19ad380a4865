/*
 * Builds a JSON mods document as one string from a std::mt19937 seeded with the options' seed. The
 * repository's info and base URLs come first, then each mod with its name, author, counters,
 * times, tags, version, state and files drawn from fixed word lists. Only the seed and the count
 * decide which values are drawn; the other options change what surrounds them, not the draws. The
 * word lists hold non-ASCII words and quotes, so readers of the output meet multibyte UTF-8 and
 * escapes.
 */
#include "tools/mods_generator.h"

#include <array>
#include <random>
#include <string_view>

namespace repository::tools {

namespace {

// Each list is indexed by random() % its size, so the 24 adjectives give indices 0 to 23; the
// lists' lengths are part of what a seed produces.
constexpr std::array<std::string_view, 24> kAdjectives = {
    "Better", "Realistic", "Extended", "Tiny",   "Advanced", "Classic",   "Improved", "Dynamic",
    "Simple", "Hardcore",  "Colorful", "Silent", "Ancient",  "Modern",    "Quick",    "Immersive",
    "Smart",  "Lazy",      "Épique",   "Große",  "Rapide",   "Legendary", "Custom",   "Dark"};
constexpr std::array<std::string_view, 24> kNouns = {
    "Trains",  "Farming", "Weather",   "Roads",     "Buildings", "Economy", "Vehicles", "Ships",
    "Music",   "Terrain", "Lighting",  "Textures",  "Crafting",  "Combat",  "Maps",     "Quests",
    "Traffic", "Bridges", "Factories", "Interface", "Sounds",    "Forests", "Rivers",   "Cities"};
constexpr std::array<std::string_view, 16> kAuthors = {
    "modmaker",  "Alice",        "Bob the Builder", "Zoë",
    "xXgamerXx", "TrainFan1987", "Müller",          "studio-42",
    "NightOwl",  "田中",         "pixel_pusher",    "Greg",
    "Ana María", "lumberjack",   "O'Brien",         "the \"Quoted\" One"};
constexpr std::array<std::string_view, 20> kTags = {
    "vehicles", "maps",     "gameplay", "graphics", "sound",   "ui",      "economy",
    "trains",   "road",     "ships",    "aircraft", "scripts", "assets",  "tracks",
    "bridges",  "stations", "cheats",   "fixes",    "beta",    "Qualität"};
constexpr std::array<std::string_view, 5> kStates = {"released", "beta", "alpha", "wip",
                                                     "deprecated"};

// Escapes only the quote and the backslash, byte by byte: the author the "Quoted" One comes out as
// "the \"Quoted\" One". Bytes of multibyte UTF-8 are all 0x80 or above, so they never match either
// character and pass through unchanged.
void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string generateModsDocument(const ModsDocumentOptions& options) {
  std::mt19937 random(options.seed);
  // pick returns an element of any of the lists; number gives the decimal text of random() %
  // below, so number(4) yields "0" to "3".
  auto pick = [&](auto& list) { return list[random() % list.size()]; };
  auto number = [&](std::uint32_t below) { return std::to_string(random() % below); };

  std::string out;
  // A capacity hint of about 640 bytes a mod plus 512 for the head; the string still grows past it
  // when needed.
  out.reserve(static_cast<std::size_t>(options.mods) * 640 + 512);
  out += "{\n\"repo_info\": {\"name\": ";
  appendJsonString(out, options.name);
  out += ", \"guid\": \"";
  const std::string randomGuid = number(1000000000);  // drawn either way: the mods stay the same
  out += options.guid.empty() ? randomGuid : options.guid;
  out += "\", \"description\": \"Mods for testing\", \"maintainer\": \"mods-generator\", \"url\": ";
  appendJsonString(out, options.modBaseUrl);
  // The repository's "changed" is a fixed number and takes no draw.
  out += ", \"changed\": 1760000000},\n\"mod_base_url\": ";
  appendJsonString(out, options.modBaseUrl);
  out += ",\n\"file_base_url\": ";
  appendJsonString(out, options.fileBaseUrl);
  out += ",\n\"thumbnail_base_url\": ";
  appendJsonString(out, options.thumbnailBaseUrl);
  out += ",\n\"mods\": [\n";
  // Mod ids run on from firstModId without gaps: a first id of 1 and a count of 3 give 1, 2 and 3.
  for (int i = 0; i < options.mods; ++i) {
    const int id = options.firstModId + i;
    const std::string idText = std::to_string(id);
    if (i) out += ",\n";
    out += "{\"mod_id\": " + idText + ", \"name\": ";
    std::string name(pick(kAdjectives));
    name += ' ';
    name += pick(kNouns);
    // About one name in four gets a digit from 0 to 9, e.g. "Tiny Maps 7"; that extra draw happens
    // only then, which shifts every later draw.
    if (random() % 4 == 0) name.append(" ").append(number(10));
    appendJsonString(out, name);
    out += ", \"author_id\": " + number(5000) + ", \"author_name\": ";
    appendJsonString(out, pick(kAuthors));
    out += ", \"thumbnail\": ";
    // A given list is used in turn: with a.png and b.jpg, mods 0, 1 and 2 take a.png, b.jpg and
    // a.png. Without a list, mod 42 gets "42.png".
    appendJsonString(
        out, options.thumbnails.empty()
                 ? idText + ".png"
                 : options.thumbnails[static_cast<std::size_t>(i) % options.thumbnails.size()]);
    // "created" lies in 1500000000 to 1599999999 and "changed" in 1600000000 to 1749999999, so a
    // mod's "changed" is always later than its "created".
    out += ", \"views\": " + number(1000000) + ", \"downloads\": " + number(200000) +
           ", \"likes\": " + number(5000) +
           ", \"created\": " + std::to_string(1500000000 + random() % 100000000) +
           ", \"changed\": " + std::to_string(1600000000 + random() % 150000000) + ", \"tags\": [";
    // From 1 to 5 tags, each picked on its own, so one mod can carry the same tag twice.
    const int tags = 1 + static_cast<int>(random() % 5);
    for (int t = 0; t < tags; ++t) {
      if (t) out += ", ";
      appendJsonString(out, pick(kTags));
    }
    out +=
        "], \"version\": \"" + number(4) + "." + number(20) + "." + number(10) + "\", \"state\": ";
    appendJsonString(out, pick(kStates));
    out += ", \"url\": \"" + idText + "\", \"files\": [";
    // From 1 to 3 files, whose ids are id * 10 + f: mod 42 gets 420 to 422. With under 10 files a
    // mod, the ids of different mods never meet.
    const int files = 1 + static_cast<int>(random() % 3);
    for (int f = 0; f < files; ++f) {
      if (f) out += ", ";
      const std::string fileId = std::to_string(id * 10 + f);
      out += "{\"file_id\": " + fileId + ", \"filename\": \"mod_" + idText + "_" +
             std::to_string(f) + ".zip\", \"downloads\": " + number(100000) + ", \"url\": \"" +
             fileId + "/download\"}";
    }
    out += "]";
    const std::string_view subject = pick(kNouns);  // drawn either way, as above
    if (options.descriptions) {
      out += ", \"description\": \"A mod that makes ";
      out += subject;
      // The escapes stand in the output as text, so a JSON reader turns them into a quote, a
      // newline and a no-break space.
      out += " \\\"better\\\".\\nWorks with every version.\\u00a0Enjoy!\"";
    }
    out += "}";
  }
  out += "\n]\n}\n";
  return out;
}

}  // namespace repository::tools
