#pragma once
// Reading an encrypted mods document from its cache file: the whole file is AES-256 ciphertext
// (ECB with ciphertext stealing, no header), decrypted in memory and parsed; the plaintext never
// touches the disk. Its messages carry the name of loadRepositoryMods, in whose course it runs.

#include <optional>

#include "repository/catalogue/log.h"
#include "repository/platform/aes.h"
#include "repository/platform/json_reader.h"

namespace repository {

struct EncryptedRead {
  bool opened = false;                   // false: the file could not be read (already logged)
  std::optional<JsonDocument> document;  // nothing when the plaintext does not parse
};

EncryptedRead readEncryptedJson(TextView path, const AesKey& key, JsonReader& reader,
                                const Log& log);

}  // namespace repository
