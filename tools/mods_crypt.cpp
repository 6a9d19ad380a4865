// For repository maintainers: encrypts a mods document for serving, or decrypts a served one for
// inspection, with the key the catalogue is built with or one given on the command line.
//
//   mods-crypt encrypt <plain document> <encrypted file> [--key <64 hex digits>]
//   mods-crypt decrypt <encrypted file> <plain document or -> [--key <64 hex digits>]
//   mods-crypt --help | --version

#include <cstdio>
#include <string>
#include <string_view>

#include "repository/catalogue/mods_key.h"
#include "repository/platform/aes.h"
#include "repository/platform/files.h"
#include "tools/standard_options.h"

namespace {

const char kUsage[] =
    "usage: mods-crypt encrypt <plain document> <encrypted file> [--key HEX64]\n"
    "       mods-crypt decrypt <encrypted file> <plain document or -> [--key HEX64]\n"
    "       mods-crypt --help | --version\n"
    "\n"
    "Encrypts a mods document for serving as one marked \"enc\": \"aes\" (AES-256, ECB with\n"
    "ciphertext stealing), or decrypts a served one for inspection (- writes it to standard\n"
    "output), with the key the client is built with.\n"
    "\n"
    "  --key HEX64    the key instead, 64 hexadecimal digits\n"
    "  --help         this text\n"
    "  --version      the name and version\n";

int usage() {
  std::fputs(kUsage, stderr);
  return repository::tools::kUsageError;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "mods-crypt: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version wherever an option may stand: anywhere but as the value of --key.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--key") ++i;
    if (word == "--help") return repository::tools::printHelp(kUsage);
    if (word == "--version") return repository::tools::printVersion("mods-crypt");
  }
  if (argc != 4 && argc != 6) return usage();
  const std::string_view mode = argv[1];
  if (mode != "encrypt" && mode != "decrypt") return usage();
  const std::string input = argv[2], output = argv[3];

  repository::AesKey key = repository::modsKey();
  if (argc == 6) {
    if (std::string_view(argv[4]) != "--key") return usage();
    const auto given = repository::parseAesKey(argv[5]);
    if (!given) return fail("the key must be exactly 64 hexadecimal digits");
    key = *given;
  }

  const auto content = repository::readFile(repository::fromUtf8(input), repository::kAnyFileSize);
  if (!content) return fail("cannot read " + input);

  std::optional<std::string> result;
  if (mode == "encrypt") {
    result = repository::encryptEcbCts(key, *content);
    if (!result) return fail(input + " is shorter than one 16-byte block and cannot be encrypted");
  } else {
    result = repository::decryptEcbCts(key, *content);
    if (!result) return fail("AES-256 is not available");
  }

  if (output == "-") {
    return std::fwrite(result->data(), 1, result->size(), stdout) == result->size() ? 0 : 1;
  }
  if (!repository::replaceFile(repository::fromUtf8(output), *result))
    return fail("cannot write " + output);
  return 0;
}
