#pragma once
// The catalogue subsystems wired as the module wires them, in a temporary working directory with
// its repositories/ folder, a clock that stands still and short download waits; the log goes to
// output.log.

#include <filesystem>
#include <string>
#include <vector>

#include <ctime>
#include "repository/catalogue/cache.h"
#include "repository/catalogue/catalogue.h"
#include "repository/catalogue/mod_repositories.h"
#include "repository/catalogue/mods_key.h"
#include "repository/catalogue/mods_loader.h"

#include "tests/fakes/fake_clock.h"
#include "tests/support/short_waits.h"
#include "tests/support/working_directory.h"

namespace repository::testing {

struct CatalogueHarness {
  CatalogueHarness() {
    // Now, so that a file just downloaded has a local age of about 0.
    clock.dateNow = static_cast<std::int64_t>(std::time(nullptr));
    std::filesystem::create_directories("repositories/thumbnails");
    log.setLogFile(u"output.log");
  }

  // The log lines written so far, without their CR LF.
  std::vector<std::string> logLines() const { return readLogLines(); }
  void clearLog() { std::filesystem::remove("output.log"); }

  // Puts `bytes` in the cache file of `url`.
  static void cache(TextView url, std::string_view bytes) {
    writeBytes(toUtf8(Cache::getRepositoryFile(url)), bytes);
  }
  static std::string cacheFile(TextView url) { return toUtf8(Cache::getRepositoryFile(url)); }

  TemporaryWorkingDirectory directory;
  Log log;
  JsonReader reader;
  FakeClock clock;
  Cache cacheFiles{log, clock, kShortWaits};
  ModRepositories modRepositories;
  ModsLoader mods{log, reader, cacheFiles, modRepositories, modsKey()};
  Catalogue catalogue{log, reader, cacheFiles, clock, mods};
};

}  // namespace repository::testing
