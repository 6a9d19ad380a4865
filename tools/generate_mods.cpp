// Writes a generated mods document to standard output.
// Usage: generate-mods [count] [seed]

#include <cstdio>
#include <cstdlib>

#include "tools/mods_generator.h"

int main(int argc, char** argv) {
  repository::tools::ModsDocumentOptions options;
  if (argc > 1) options.mods = std::atoi(argv[1]);
  if (argc > 2) options.seed = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (options.mods < 0) {
    std::fprintf(stderr, "usage: generate-mods [count] [seed]\n");
    return 2;
  }
  const std::string document = repository::tools::generateModsDocument(options);
  return std::fwrite(document.data(), 1, document.size(), stdout) == document.size() ? 0 : 1;
}
