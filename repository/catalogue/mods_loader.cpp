#include "repository/catalogue/mods_loader.h"

#include "repository/catalogue/binding.h"
#include "repository/catalogue/encrypted_mods.h"
#include "repository/platform/files.h"
#include "repository/working_directory.h"

namespace repository {

bool ModsLoader::loadRepositoryMods(TextView url, TextView enc) {
  const Text file = getRepositoryFile(url);
  log_.writeLog(u"repository::loadRepositoryMods(" + Text(url) + u", " + Text(enc) +
                u") - filename: {" + file + u"}");
  if (fileSize(file) < 0) {
    log_.writeLog(
        u"repository::loadRepositoryMods() - repository file not present, load from server");
    cache_.updateRepository(url);
  }

  // The input and the records are counted together, and the input is given back as the
  // records are made from it.
  MemoryBudget budget(reader_.limits().memoryBudget);
  FileBuffer input;
  repo_mods mods;
  ModsDocumentRead read = ModsDocumentRead::DoesNotParse;
  if (enc == u"aes") {
    if (!readEncryptedJson(file, key_, reader_, budget, input, log_)) return false;
    read = readModsDocument(reader_, input, budget, mods);
  } else if (reader_.readInput(file, input, budget)) {
    read = readModsDocument(reader_, input, budget, mods);
  }
  if (read == ModsDocumentRead::DoesNotParse) {
    log_.writeLog(u"repository::loadRepositoryMods() - ERROR: could not parse JSON");
    return false;
  }
  if (read == ModsDocumentRead::NotAnObject) {
    log_.writeLog(
        u"repository::loadRepositoryMods() - ERROR: mods repository should be of type JSON object");
    return false;
  }
  const repo_mods& stored = modRepositories_.store(url, std::move(mods));
  log_.writeLog(u"repository::loadRepositoryMods() - " + toText(stored.mods.size()) +
                u" mods in repository");
  return true;
}

}  // namespace repository
