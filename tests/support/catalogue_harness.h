#pragma once
// The catalogue as the module wires it, in a temporary working directory with its repositories/
// folder, a clock that stands still and short download waits; the log goes to output.log. The
// module's init() is not run, so that a test decides itself whether a repository list exists.

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "repository/platform/files.h"
#include "repository/repository.h"
#include "repository/working_directory.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/short_waits.h"
#include "tests/support/working_directory.h"

namespace repository::tests {

struct CatalogueHarness {
  explicit CatalogueHarness(JsonReader::Limits documents = JsonReader::Limits::defaults(),
                            HttpOptions http = kShortWaits)
      : module(Environment{.clock = &clock, .http = http, .documents = documents}) {
    // Now, so that a file just downloaded has a local age of about 0.
    clock.dateNow = static_cast<std::int64_t>(std::time(nullptr));
    std::filesystem::create_directories(nativePath(kThumbnailDirectory));
    module.log().setLogFile(kLogFile);
  }

  // The log lines written so far, without their CR LF.
  std::vector<std::string> logLines() const { return readLogLines(); }
  void clearLog() { std::filesystem::remove(nativePath(kLogFile)); }

  // Puts `bytes` in the cache file of `url`.
  static void cache(TextView url, std::string_view bytes) { writeBytes(cacheFile(url), bytes); }
  static std::string cacheFile(TextView url) { return nativePath(getRepositoryFile(url)); }

  TemporaryWorkingDirectory directory;
  FakeClock clock;
  Repository module;
  Catalogue& catalogue = module.catalogue();
  ModRepositories& modRepositories = module.modRepositories();
  ModsLoader& mods = module.modsLoader();
};

}  // namespace repository::tests
