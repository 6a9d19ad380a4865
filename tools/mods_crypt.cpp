// For repository maintainers: encrypts a mods document for serving, or decrypts a served one for
// inspection, with the key the catalogue is built with or one given on the command line.
//
//   mods-crypt encrypt <plain document> <encrypted file> [--key <64 hex digits>]
//   mods-crypt decrypt <encrypted file> <plain document or -> [--key <64 hex digits>]

#include <cstdio>
#include <string>
#include <string_view>

#include "repository/catalogue/mods_key.h"
#include "repository/platform/aes.h"
#include "repository/platform/files.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: mods-crypt encrypt|decrypt <input> <output or - for decrypt> "
               "[--key <64 hex digits>]\n");
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "mods-crypt: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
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
