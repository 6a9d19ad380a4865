#pragma once
// Loading one mods document into the mods repository map: from its cache file (fetched only when
// there is none), decrypted first when its link marks it "aes", then sorted newest first, its
// addresses completed with the document's base URLs and each mod's tag text built. A read that
// fails leaves the map as it was.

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

 private:
  const Log& log_;
  JsonReader& reader_;
  Cache& cache_;
  ModRepositories& modRepositories_;
  const AesKey& key_;
};

}  // namespace repository
