/*
 * Writes the answers to --help and --version on standard output, with kVersion taken from the
 * REPOSITORY_VERSION build definition.
 */
#include "tools/standard_options.h"

#include <cstdio>
#include <string>

namespace repository::tools {

const char kVersion[] = REPOSITORY_VERSION;

namespace {

int printAll(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // The flush reports write errors still held in the buffer; a short write or failed flush gives
  // status 1.
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace

int printHelp(std::string_view usage) {
  return printAll(usage);
}

int printVersion(std::string_view program) {
  return printAll(std::string(program) + " " + kVersion + "\n");
}

}  // namespace repository::tools
