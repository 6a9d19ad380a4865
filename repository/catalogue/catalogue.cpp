#include "repository/catalogue/catalogue.h"

#include "repository/catalogue/binding.h"
#include "repository/platform/files.h"
#include "repository/working_directory.h"

namespace repository {

bool Catalogue::loadRepositoryList() {
  log_.writeLog(u"repository::loadRepositoryList()");
  const std::int64_t start = clock_.milliseconds();
  repositoryList_.clear();
  if (auto lines = readLines(kRepositoryList, kMaxRepositoryListBytes))
    repositoryList_ = std::move(*lines);
  if (repositoryList_.empty()) return false;
  for (const Text& url : repositoryList_)
    loadRepository(url);
  // The documents of one load share the memory that each leaves behind; the run needs it no
  // longer.
  reader_.releaseKeptMemory();
  log_.writeLog(u"repository::loadRepositoryList() - finished loading repositories in " +
                toText(clock_.milliseconds() - start) + u" ms");
  return true;
}

void Catalogue::loadRepository(TextView url) {
  const Text file = getRepositoryFile(url);
  log_.writeLog(u"repository::loadRepository(" + Text(url) + u")");
  log_.writeLog(u"repository::loadRepository() - filename: {" + file + u"}");
  // The main document is fetched at every start; when that fails, the copy of an earlier run is
  // read instead.
  cache_.updateRepository(url);

  repo_main main;
  {
    const auto document = reader_.readJsonFile(file);
    if (!document) {
      log_.writeLog(u"repository::loadRepository() - ERROR opening main repository: " +
                    reader_.jsonErrorText());
      return;
    }
    if (!document->root().isObject()) {
      log_.writeLog(
          u"repository::loadRepository() - Main Repository should be of type JSON Object");
      return;
    }
    readRecord(document->root(), main);
  }
  if (main.repository.name.empty()) {
    log_.writeLog(
        u"repository::loadRepository() - Basic information missing (name) -> Skip repository");
    return;
  }

  const Text block = u"repository::loadRepository() ";
  log_.writeLog(block + u"|---- Main Repository Info:");
  log_.writeLog(block + u"| Name: " + main.repository.name);
  log_.writeLog(block + u"| Description: " + main.repository.description);
  log_.writeLog(block + u"| Maintainer: " + main.repository.maintainer);
  log_.writeLog(block + u"| URL: " + main.repository.url);
  log_.writeLog(block + u"|----");
  log_.writeLog(block + u"| Mods Repository URL: " + main.mods.url);
  log_.writeLog(block + u"| Locale Repository URL: " + main.locale.url);
  log_.writeLog(block + u"|----");

  if (!main.mods.url.empty()) {
    log_.writeLog(u"repository::loadRepository() - load mods repository...");
    refreshIfOlder(u"mods", main.mods.url, main.mods.age);
    mods_.loadRepositoryMods(main.mods.url, main.mods.enc);
  }
  if (!main.locale.url.empty()) {
    log_.writeLog(u"repository::loadRepository() - load locale repository...");
    refreshIfOlder(u"locale", main.locale.url, main.locale.age);
    loadRepositoryLocale(main.locale.url);
  }
}

void Catalogue::refreshIfOlder(const char16_t* kind, TextView url, std::int32_t remoteAge) {
  const std::int32_t localAge = cache_.localAge(getRepositoryFile(url));
  log_.writeLog(u"repository::loadRepository() - local " + Text(kind) + u" repo age: " +
                toText(localAge) + u", remote " + Text(kind) + u" repo age: " + toText(remoteAge));
  if (localAge > remoteAge) {
    log_.writeLog(u"repository::loadRepository() - download new version");
    cache_.updateRepository(url);
  }
}

void Catalogue::loadRepositoryLocale(TextView url) {
  const Text file = getRepositoryFile(url);
  log_.writeLog(u"repository::loadRepositoryLocale(" + Text(url) + u")");
  log_.writeLog(u"repository::loadRepositoryLocale() - filename: {" + file + u"}");
  if (fileSize(file) < 0) {
    log_.writeLog(
        u"repository::loadRepositoryLocale() - repository file not present, load from server");
    cache_.updateRepository(url);
  }
  const auto document = reader_.readJsonFile(file);
  if (!document) {
    log_.writeLog(u"repository::loadRepositoryLocale() - ERROR: Could not load JSON");
    return;
  }
  if (!document->root().isObject())
    log_.writeLog(
        u"repository::loadRepositoryLocale() - ERROR: Locale Repository should be of type JSON "
        u"Object");
}

}  // namespace repository
