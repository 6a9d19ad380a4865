#pragma once
// The catalogue module: owns every subsystem and its state and wires them together. A front end
// builds one, names the log, runs init() and then calls the procedures of the subsystems. Nothing
// here knows a GUI toolkit, and nothing throws: every failure is a log line.

#include "repository/catalogue/cache.h"
#include "repository/catalogue/catalogue.h"
#include "repository/catalogue/log.h"
#include "repository/catalogue/mod_repositories.h"
#include "repository/catalogue/mods_loader.h"
#include "repository/platform/clock.h"
#include "repository/platform/http.h"
#include "repository/platform/image.h"
#include "repository/platform/json_reader.h"
#include "repository/platform/network.h"
#include "repository/platform/resolver.h"
#include "repository/platform/text.h"
#include "repository/view/columns.h"
#include "repository/view/filter.h"
#include "repository/view/gui.h"
#include "repository/view/thumbnails.h"

namespace repository {

// The downloads of the repository documents: the default waits, and bodies of at most the
// build's document limit (CMake cache variable REPOSITORY_MAX_DOCUMENT_BYTES, 1 GiB).
HttpOptions documentDownloads();

// The downloads of thumbnails, which hold the window while they last: the default waits, 10 s in
// all, and bodies of at most the build's thumbnail limit (REPOSITORY_MAX_THUMBNAIL_BYTES, 32 MiB),
// which is also the largest thumbnail file that is read.
HttpOptions thumbnailDownloads();

// What the module takes from its surroundings; tests replace the parts they need to control.
struct Environment {
  Clock* clock = &systemClock();
  // The downloads of the repository documents and of the thumbnails; tests that set only `http`
  // keep the thumbnails' defaults.
  HttpOptions http = documentDownloads();
  HttpOptions thumbnailHttp = thumbnailDownloads();
  // What one document may take while it is read.
  JsonReader::Limits documents = JsonReader::Limits::defaults();
  Network* network = &systemNetwork();
  // The resolver of host names for the loading of the catalogue.
  Resolver* resolver = &systemResolver();
  // The window system the view draws into; none means that no window or control exists.
  Gui* gui = nullptr;
};

// The repository server URL that a new repository list names.
Text defaultRepositoryUrl();

class Repository {
 public:
  explicit Repository(Environment environment = {});
  // The subsystems hold references to each other.
  Repository(const Repository&) = delete;
  Repository& operator=(const Repository&) = delete;

  // Creates the stores and the cache directories, removes the temporary files that an earlier
  // run left there when it ended before it could, writes the default repository list, and starts
  // networking. False when networking could not be started; the caller then shuts down.
  bool init();

  Log& log() { return log_; }
  JsonReader& json() { return json_; }
  Cache& cache() { return cache_; }
  ModRepositories& modRepositories() { return modRepositories_; }
  ModsLoader& modsLoader() { return modsLoader_; }
  Catalogue& catalogue() { return catalogue_; }
  ColumnView& columnView() { return columnView_; }
  Filter& filter() { return filter_; }
  Thumbnails& thumbnails() { return thumbnails_; }

 private:
  void createStores();
  void removeLeftovers();
  void writeDefaultRepositoryList();

  Environment environment_;
  Log log_;
  JsonReader json_;
  Cache cache_;
  ModRepositories modRepositories_;
  ModsLoader modsLoader_;
  Catalogue catalogue_;
  ColumnView columnView_;
  Filter filter_;
  ImageLoader images_;
  Thumbnails thumbnails_;
};

}  // namespace repository
