/*
 * Reads the repository list and, for each URL in it, downloads the main repository file into the
 * cache, parses it and logs its fields. It then handles the mods and the locale repository in that
 * order, each through the age check and then its loader. Every step runs on the calling thread and
 * waits for the one before it. The module's cache, JSON reader and log are shared by all steps,
 * and the clock is read only for the closing timing line.
 */
#pragma once
// The loading of the repository list one repository after the other, each download waited for in
// its turn, written out plainly from the module's own steps (updateRepository, the age rule,
// loadRepositoryMods, loadRepositoryLocale). It is what the side-by-side loading must give: the
// same log, the same cache files, the same records in the same order.

#include "repository/catalogue/binding.h"
#include "repository/platform/files.h"
#include "repository/repository.h"
#include "repository/working_directory.h"

namespace repository::tests {

inline void loadOneAfterTheOther(Repository& module, Clock& clock) {
  const Log& log = module.log();
  // A linked repository is downloaded again only when its cached age is greater than the age the
  // main file gives: local 5 against remote 3 downloads, while equal ages do not.
  const auto linked = [&](const char16_t* name, const Text& url, std::int32_t remoteAge) {
    log.writeLog(u"repository::loadRepository() - load " + Text(name) + u" repository...");
    const std::int32_t localAge = module.cache().localAge(getRepositoryFile(url));
    log.writeLog(u"repository::loadRepository() - local " + Text(name) + u" repo age: " +
                 toText(localAge) + u", remote " + Text(name) + u" repo age: " + toText(remoteAge));
    if (localAge > remoteAge) {
      log.writeLog(u"repository::loadRepository() - download new version");
      module.cache().updateRepository(url);
    }
  };
  log.writeLog(u"repository::loadRepositoryList()");
  const std::int64_t start = clock.milliseconds();
  const auto urls = readLines(kRepositoryList, kMaxRepositoryListBytes);
  // A missing or empty list returns at once, so no timing line is written.
  if (!urls || urls->empty()) return;
  for (const Text& url : *urls) {
    const Text file = getRepositoryFile(url);
    log.writeLog(u"repository::loadRepository(" + url + u")");
    log.writeLog(u"repository::loadRepository() - filename: {" + file + u"}");
    // The main file is downloaded before it is read, whatever the cache already holds.
    module.cache().updateRepository(url);
    repo_main main;
    {
      // The parsed document lives only inside this block, so it is gone before mods and locale
      // load.
      const auto document = module.json().readJsonFile(file);
      if (!document) {
        log.writeLog(u"repository::loadRepository() - ERROR opening main repository: " +
                     module.json().jsonErrorText());
        continue;
      }
      if (!document->root().isObject()) {
        log.writeLog(
            u"repository::loadRepository() - Main Repository should be of type JSON Object");
        continue;
      }
      readRecord(document->root(), main);
    }
    // Only the name is required; other empty fields are still logged as they are.
    if (main.repository.name.empty()) {
      log.writeLog(
          u"repository::loadRepository() - Basic information missing (name) -> Skip repository");
      continue;
    }
    const Text b = u"repository::loadRepository() ";
    for (const Text& line :
         {b + u"|---- Main Repository Info:", b + u"| Name: " + main.repository.name,
          b + u"| Description: " + main.repository.description,
          b + u"| Maintainer: " + main.repository.maintainer, b + u"| URL: " + main.repository.url,
          b + u"|----", b + u"| Mods Repository URL: " + main.mods.url,
          b + u"| Locale Repository URL: " + main.locale.url, b + u"|----"})
      log.writeLog(line);
    // The age check runs before the loader, so the loader reads the cache after any new download.
    if (!main.mods.url.empty()) {
      linked(u"mods", main.mods.url, main.mods.age);
      module.modsLoader().loadRepositoryMods(main.mods.url, main.mods.enc);
    }
    if (!main.locale.url.empty()) {
      linked(u"locale", main.locale.url, main.locale.age);
      module.catalogue().loadRepositoryLocale(main.locale.url);
    }
  }
  log.writeLog(u"repository::loadRepositoryList() - finished loading repositories in " +
               toText(clock.milliseconds() - start) + u" ms");
}

}  // namespace repository::tests
