// Writes a generated mods document to standard output.
//
//   generate-mods [--count N] [--seed N] [--first-id N] [--name TEXT] [--guid TEXT] [--base URL]
//                 [--thumbnails a.png,b.jpg,...] [--no-descriptions]
//   generate-mods --help | --version
//
// --base sets the mod, file and thumbnail base URLs to URL + "mod/", "files/" and "thumbs/";
// --thumbnails gives the thumbnail names that the mods take in turn; --no-descriptions leaves out
// the mods' "description" member, which the catalogue does not read.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/mods_generator.h"
#include "tools/standard_options.h"

namespace {

const char kUsage[] =
    "usage: generate-mods [--count N] [--seed N] [--first-id N] [--name TEXT] [--guid TEXT]\n"
    "                     [--base URL] [--thumbnails a.png,b.jpg,...] [--no-descriptions]\n"
    "       generate-mods --help | --version\n"
    "\n"
    "Writes a generated mods document to standard output; the same options give the same bytes.\n"
    "\n"
    "  --count N            mods in the document (default 1000)\n"
    "  --seed N             seed of the generator (default 1)\n"
    "  --first-id N         mod_id of the first mod (default 1)\n"
    "  --name TEXT          the repository's name\n"
    "  --guid TEXT          the repository's guid (default: drawn from the seed)\n"
    "  --base URL           URL mod/, URL files/ and URL thumbs/ as the base addresses\n"
    "  --thumbnails LIST    thumbnail names the mods take in turn (default: <mod_id>.png)\n"
    "  --no-descriptions    leave out the mods' descriptions, which the client does not read\n"
    "  --help               this text\n"
    "  --version            the name and version\n";

int usage() {
  std::fputs(kUsage, stderr);
  return repository::tools::kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  repository::tools::ModsDocumentOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help") return repository::tools::printHelp(kUsage);
    if (option == "--version") return repository::tools::printVersion("generate-mods");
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
