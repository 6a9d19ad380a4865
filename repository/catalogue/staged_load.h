#pragma once
// The loading of a list of repositories with its downloads side by side, and everything else as
// loading one repository after the other does it: the same decisions, the same log lines in the
// same order, the same bytes in every cache file, the same records in the same order.
//
// The main documents are fetched ahead, in list order, as far as kMainsAhead beyond the repository
// at hand. The repositories are then gone through in list order on the calling thread: each main
// document's download is settled (its file put in place, its log lines written) where its turn
// is, the main document is read, and the age rule decides on the mods and locale documents. Their
// downloads start at once; their settling and their reading are held back, each step keeping its
// place in the log (OrderedLog) and in the order of stores, so that the next repository goes on
// meanwhile. Steps on one cache file keep their order: a step that meets a file with steps still
// held first runs those, so that every age, every read and every replacement sees the file as
// loading one repository after the other leaves it. At the end the held downloads are settled,
// the fetches that reading a missing file makes are started side by side, the held documents are
// read, and the mods are stored in the order of the work.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "repository/catalogue/cache.h"
#include "repository/catalogue/ordered_log.h"
#include "repository/catalogue/records.h"
#include "repository/platform/download_session.h"

namespace repository {

class Catalogue;
class ModsLoader;
class JsonReader;

class StagedLoad {
 public:
  static constexpr std::size_t kMainsAhead = 64;

  struct Parts {
    JsonReader& reader;
    Cache& cache;
    Clock& clock;
    ModsLoader& mods;
    Catalogue& catalogue;
  };

  // Every argument must outlive the load; `session` must also outlive whatever the load hands it.
  StagedLoad(Parts parts, DownloadSession& session, OrderedLog& log)
      : parts_(parts), session_(session), log_(log) {}

  // Loads each repository of `urls` in turn, as loadRepository does, and stores their mods.
  void loadRepositories(const std::vector<Text>& urls);

 private:
  // A download made ahead of its turn, and what came of it once it has ended.
  struct Ahead {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    Cache::Fetched fetched;
  };
  // A step held back until its file's turn comes.
  struct Held {
    enum class Kind { Update, ReadMods, ReadLocale } kind;
    Text url;
    Text enc;                      // of ReadMods
    std::shared_ptr<Ahead> fetch;  // of Update
    OrderedLog::Slot slot;
    std::size_t store = 0;  // of ReadMods: its place among the stores
  };
  enum class Linked { Mods, Locale };

  std::shared_ptr<Ahead> fetchAhead(TextView url);
  bool settle(TextView url, Ahead& ahead, const LogSink& log);
  void loadRepository(const Text& url, Ahead& main);
  void loadLinked(Linked kind, const Text& url, std::int32_t remoteAge, const Text& enc);
  // Runs the steps held for `file`, in order.
  void runHeld(const Text& file);
  void run(Held& step);
  // Settles the downloads held, starts the fetches that reading a missing file makes, then runs
  // every step still held.
  void finish();

  Parts parts_;
  DownloadSession& session_;
  OrderedLog& log_;
  std::map<Text, std::vector<Held>> held_;  // by cache file
  // The fetches of missing files that the end of the load started ahead, by URL.
  std::map<Text, std::vector<std::shared_ptr<Ahead>>> refetches_;
  // The mods documents read, in the order of the work, for storing at the end.
  std::vector<std::pair<Text, std::optional<repo_mods>>> stores_;
};

}  // namespace repository
