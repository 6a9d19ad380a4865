#include "repository/catalogue/encrypted_mods.h"

#include <openssl/crypto.h>

#include "repository/platform/files.h"

namespace repository {

EncryptedRead readEncryptedJson(TextView path, const AesKey& key, JsonReader& reader,
                                const Log& log) {
  log.writeLog(u"repository::loadRepositoryMods() - using AES decryption");
  EncryptedRead result;
  auto ciphertext = readFile(path, kAnyFileSize);
  if (!ciphertext) {
    log.writeLog(u"repository::loadRepositoryMods() - ERROR: cannot read file");
    return result;
  }
  result.opened = true;
  // An empty file leaves nothing to parse.
  if (ciphertext->empty()) return result;
  auto plaintext = decryptEcbCts(key, *ciphertext);
  ciphertext.reset();
  if (!plaintext) return result;
  result.document =
      reader.readJsonBuffer(plaintext->data(), static_cast<std::int64_t>(plaintext->size()));
  OPENSSL_cleanse(plaintext->data(), plaintext->size());
  return result;
}

}  // namespace repository
