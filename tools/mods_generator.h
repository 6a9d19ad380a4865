#pragma once
// Generates realistic mods documents for benchmarks, tests and the sample repository: names,
// authors, versions, states, tags, files, counters and change times drawn from a seeded generator,
// with some non-ASCII text and escapes, so the same seed always gives the same bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace repository::tools {

struct ModsDocumentOptions {
  int mods = 1000;
  std::uint32_t seed = 1;
  int firstModId = 1;
  std::string name = "Generated Repository";
  // The repository's guid; empty for a random one.
  std::string guid;
  // Whether each mod carries a "description", a member that the catalogue does not read.
  bool descriptions = true;
  std::string modBaseUrl = "https://mods.example.org/mod/";
  std::string fileBaseUrl = "https://mods.example.org/files/";
  std::string thumbnailBaseUrl = "https://mods.example.org/thumbs/";
  // Thumbnail names given to the mods in turn; none gives "<mod_id>.png".
  std::vector<std::string> thumbnails;
};

// A mods document as a server publishes it (UTF-8 JSON text).
std::string generateModsDocument(const ModsDocumentOptions& options);

}  // namespace repository::tools
