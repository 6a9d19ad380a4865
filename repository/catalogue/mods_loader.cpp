/*
 * Reads a repository's mods document from its cache file, fetching the file first when it is
 * absent, and stores the result. read chooses decryption or plain reading from `enc`, streams the
 * input into records under one memory budget, and logs each outcome; loadRepositoryMods stores
 * only a document that read returns.
 */
#include "repository/catalogue/mods_loader.h"

#include "repository/catalogue/binding.h"
#include "repository/catalogue/encrypted_mods.h"
#include "repository/platform/files.h"
#include "repository/working_directory.h"

namespace repository {

bool ModsLoader::loadRepositoryMods(TextView url, TextView enc) {
  auto mods =
      read(url, enc, log_, [this](TextView missing) { return cache_.updateRepository(missing); });
  if (!mods) return false;
  store(url, std::move(*mods));
  return true;
}

std::optional<repo_mods> ModsLoader::read(TextView url, TextView enc, const LogSink& log,
                                          const Update& update) {
  const Text file = getRepositoryFile(url);
  log.writeLog(u"repository::loadRepositoryMods(" + Text(url) + u", " + Text(enc) +
               u") - filename: {" + file + u"}");
  if (fileSize(file) < 0) {
    log.writeLog(
        u"repository::loadRepositoryMods() - repository file not present, load from server");
    // The result of update is not checked: when the file is still absent, the read below fails and
    // is logged as a parse error.
    update(url);
  }

  // The input and the records are counted together, and the input is given back as the
  // records are made from it.
  MemoryBudget budget(reader_.limits().memoryBudget);
  FileBuffer input;
  repo_mods mods;
  // Starts as DoesNotParse, so a plain file that cannot be read is reported as not parsing.
  ModsDocumentRead read = ModsDocumentRead::DoesNotParse;
  // Only the exact text "aes" selects decryption; any other value, the empty one included, reads
  // the file as plain JSON.
  if (enc == u"aes") {
    if (!readEncryptedJson(file, key_, reader_, budget, input, log)) return std::nullopt;
    read = readModsDocument(reader_, input, budget, mods);
  } else if (reader_.readInput(file, input, budget)) {
    read = readModsDocument(reader_, input, budget, mods);
  }
  if (read == ModsDocumentRead::DoesNotParse) {
    log.writeLog(u"repository::loadRepositoryMods() - ERROR: could not parse JSON");
    return std::nullopt;
  }
  if (read == ModsDocumentRead::NotAnObject) {
    log.writeLog(
        u"repository::loadRepositoryMods() - ERROR: mods repository should be of type JSON object");
    return std::nullopt;
  }
  log.writeLog(u"repository::loadRepositoryMods() - " + toText(mods.mods.size()) +
               u" mods in repository");
  return mods;
}

}  // namespace repository
