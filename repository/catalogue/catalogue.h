#pragma once
// Loading the whole catalogue: the repository list, then for each URL its main document (fetched
// at every call), what it says written to the log, and the mods and locale documents it names,
// fetched again only when their cached copy is older than the age the main document states.
// Everything a server sends is judged here and every failure is a log line; a repository that
// fails does not stop the others.

#include <vector>

#include "repository/catalogue/cache.h"
#include "repository/catalogue/log.h"
#include "repository/catalogue/mods_loader.h"
#include "repository/platform/clock.h"
#include "repository/platform/json_reader.h"

namespace repository {

class Catalogue {
 public:
  // Every argument must outlive the catalogue.
  Catalogue(const Log& log, JsonReader& reader, Cache& cache, Clock& clock, ModsLoader& mods)
      : log_(log), reader_(reader), cache_(cache), clock_(clock), mods_(mods) {}

  // Reads repositories/repositories.list into repositoryList and loads each entry in order.
  // False when the list is missing, unreadable or empty.
  bool loadRepositoryList();
  void loadRepository(TextView url);
  // Makes sure the locale document of `url` is cached and checks that it is a JSON object.
  void loadRepositoryLocale(TextView url);

  // The repository URLs in the order of the list file's lines.
  const std::vector<Text>& repositoryList() const { return repositoryList_; }
  void clearRepositoryList() { repositoryList_.clear(); }

 private:
  // Fetches the document at `url` again when its cache file is older than `remoteAge` seconds.
  void refreshIfOlder(const char16_t* kind, TextView url, std::int32_t remoteAge);

  const Log& log_;
  JsonReader& reader_;
  Cache& cache_;
  Clock& clock_;
  ModsLoader& mods_;
  std::vector<Text> repositoryList_;
};

}  // namespace repository
