#pragma once
// Loading the whole catalogue: the repository list, then for each URL its main document (fetched
// at every call), what it says written to the log, and the mods and locale documents it names,
// fetched again only when their cached copy is older than the age the main document states.
// Everything a server sends is judged here and every failure is a log line; a repository that
// fails does not stop the others. The downloads run side by side (see StagedLoad); the decisions,
// the log, the cache files and the records are those of loading one repository after the other.

#include <vector>

#include "repository/catalogue/cache.h"
#include "repository/catalogue/log.h"
#include "repository/catalogue/mods_loader.h"
#include "repository/platform/clock.h"
#include "repository/platform/json_reader.h"
#include "repository/platform/resolver.h"

namespace repository {

class Catalogue {
 public:
  // Every argument must outlive the catalogue.
  Catalogue(const Log& log, JsonReader& reader, Cache& cache, Clock& clock, ModsLoader& mods,
            Resolver& resolver)
      : log_(log),
        reader_(reader),
        cache_(cache),
        clock_(clock),
        mods_(mods),
        resolver_(resolver) {}

  // Reads repositories/repositories.list into repositoryList and loads each entry in order.
  // False when the list is missing, unreadable or empty.
  bool loadRepositoryList();
  void loadRepository(TextView url);
  // Makes sure the locale document of `url` is cached and checks that it is a JSON object.
  void loadRepositoryLocale(TextView url);
  // The same, its lines going to `log` and a missing cache file fetched by `update`.
  void checkLocale(TextView url, const LogSink& log, const Update& update);

  // The repository URLs in the order of the list file's lines.
  const std::vector<Text>& repositoryList() const { return repositoryList_; }
  void clearRepositoryList() { repositoryList_.clear(); }

 private:
  void load(const std::vector<Text>& urls);

  const Log& log_;
  JsonReader& reader_;
  Cache& cache_;
  Clock& clock_;
  ModsLoader& mods_;
  Resolver& resolver_;
  std::vector<Text> repositoryList_;
};

}  // namespace repository
