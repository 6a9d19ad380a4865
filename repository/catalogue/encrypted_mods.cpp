/*
 * Reads a mods cache file whole into memory and decrypts it in place with the given key, logging
 * under loadRepositoryMods's name; the caller parses the plaintext.
 */
#include "repository/catalogue/encrypted_mods.h"

namespace repository {

bool readEncryptedJson(TextView path, const AesKey& key, JsonReader& reader, MemoryBudget& budget,
                       FileBuffer& input, const LogSink& log) {
  log.writeLog(u"repository::loadRepositoryMods() - using AES decryption");
  if (!reader.readInput(path, input, budget) || !decryptEcbCtsInPlace(key, input.bytes())) {
    log.writeLog(u"repository::loadRepositoryMods() - ERROR: cannot read file");
    return false;
  }
  return true;
}

}  // namespace repository
