#pragma once
// Reading an encrypted mods document from its cache file: the whole file is AES-256 ciphertext
// (ECB with ciphertext stealing, no header), read once and decrypted in place in memory; the
// plaintext never touches the disk, and is parsed like a plain file. Its messages carry the name
// of loadRepositoryMods, in whose course it runs.

#include "repository/catalogue/log.h"
#include "repository/platform/aes.h"
#include "repository/platform/file_buffer.h"
#include "repository/platform/json_reader.h"
#include "repository/platform/memory_budget.h"

namespace repository {

// Fills `input` with the plaintext of the file at `path`. False, having logged it, when the file
// cannot be read (or held).
bool readEncryptedJson(TextView path, const AesKey& key, JsonReader& reader, MemoryBudget& budget,
                       FileBuffer& input, const LogSink& log);

}  // namespace repository
