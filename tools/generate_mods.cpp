// Writes a generated mods document to standard output.
//
//   generate-mods [--count N] [--seed N] [--first-id N] [--name TEXT] [--guid TEXT] [--base URL]
//                 [--thumbnails a.png,b.jpg,...] [--no-descriptions]
//
// --base sets the mod, file and thumbnail base URLs to URL + "mod/", "files/" and "thumbs/";
// --thumbnails gives the thumbnail names that the mods take in turn; --no-descriptions leaves out
// the mods' "description" member, which the catalogue does not read.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/mods_generator.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: generate-mods [--count N] [--seed N] [--first-id N] [--name TEXT] "
               "[--guid TEXT] [--base URL] [--thumbnails a.png,b.jpg,...] [--no-descriptions]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  repository::tools::ModsDocumentOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--no-descriptions") {
      options.descriptions = false;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (option == "--count") {
      options.mods = std::atoi(value.c_str());
    } else if (option == "--seed") {
      options.seed = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (option == "--first-id") {
      options.firstModId = std::atoi(value.c_str());
    } else if (option == "--name") {
      options.name = value;
    } else if (option == "--guid") {
      options.guid = value;
    } else if (option == "--base") {
      options.modBaseUrl = value + "mod/";
      options.fileBaseUrl = value + "files/";
      options.thumbnailBaseUrl = value + "thumbs/";
    } else if (option == "--thumbnails") {
      for (std::size_t start = 0; start <= value.size();) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        if (comma > start) options.thumbnails.push_back(value.substr(start, comma - start));
        start = comma + 1;
      }
    } else {
      return usage();
    }
  }
  if (options.mods < 0) return usage();
  const std::string document = repository::tools::generateModsDocument(options);
  return std::fwrite(document.data(), 1, document.size(), stdout) == document.size() ? 0 : 1;
}
