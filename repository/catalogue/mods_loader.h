#pragma once
// Loading one mods document into the mods repository map: from its cache file (fetched only when
// there is none), decrypted first when its link marks it "aes", then sorted newest first, its
// addresses completed with the document's base URLs and each mod's tag text built. A read that
// fails leaves the map as it was.

#include <optional>

#include "repository/catalogue/cache.h"
#include "repository/catalogue/log.h"
#include "repository/catalogue/mod_repositories.h"
#include "repository/platform/aes.h"
#include "repository/platform/json_reader.h"

namespace repository {

class ModsLoader {
 public:
  // Every argument must outlive the loader.
  ModsLoader(const Log& log, JsonReader& reader, Cache& cache, ModRepositories& modRepositories,
             const AesKey& key)
      : log_(log), reader_(reader), cache_(cache), modRepositories_(modRepositories), key_(key) {}

  // True when the document of `url` was read into the map. `enc` exactly "aes" marks an
  // encrypted document; any other value a plain one.
  bool loadRepositoryMods(TextView url, TextView enc);

  // loadRepositoryMods in two halves, for a load that reads documents out of the order in which
  // it stores them: read() reads the document as loadRepositoryMods does, its lines going to
  // `log` and a missing cache file fetched by `update`; nothing when it cannot be read. store()
  // then puts the mods in the map.
  std::optional<repo_mods> read(TextView url, TextView enc, const LogSink& log,
                                const Update& update);
  void store(TextView url, repo_mods mods) { modRepositories_.store(url, std::move(mods)); }

 private:
  const Log& log_;
  JsonReader& reader_;
  Cache& cache_;
  ModRepositories& modRepositories_;
  const AesKey& key_;
};

}  // namespace repository
