/*
 * Fetches repository documents into their cache files and measures their age. A download streams
 * through IntoReplacement into a FileReplacement beside the cache file; fetch times it and flushes
 * the data, and conclude commits the file and logs the outcome. updateRepository does both at once
 * with a directory sync, while fetch and settle split them so downloads can run side by side and
 * be committed later without waiting for the directory.
 */
#include "repository/catalogue/cache.h"

#include <algorithm>
#include <limits>

#include "repository/platform/files.h"
#include "repository/working_directory.h"

namespace repository {

namespace {

// The opening log line of every update, shared so settle logs exactly what updateRepository does.
Text entryLine(TextView url) {
  return u"repository::updateRepository(" + Text(url) + u")";
}

// Adapts the replacement file to the sink that download writes its body into; a failed write is
// passed back.
class IntoReplacement final : public BodySink {
 public:
  explicit IntoReplacement(FileReplacement& file) : file_(file) {}
  bool write(std::string_view bytes) override { return file_.write(bytes); }

 private:
  FileReplacement& file_;
};

}  // namespace

bool Cache::updateRepository(TextView url) {
  log_.writeLog(entryLine(url));
  // No host directory, so the plain download overload is used.
  Fetched fetched = fetch(url, nullptr);
  return conclude(fetched, log_, FileReplacement::Directory::Sync);
}

Cache::Fetched Cache::fetch(TextView url, HostDirectory& hosts) const {
  return fetch(url, &hosts);
}

bool Cache::settle(TextView url, Fetched& fetched, const LogSink& log) const {
  log.writeLog(entryLine(url));
  return conclude(fetched, log, FileReplacement::Directory::Later);
}

Cache::Fetched Cache::fetch(TextView url, HostDirectory* hosts) const {
  Fetched fetched;
  // One replacement per fetch, owned by Fetched so it lives on until settle commits it.
  fetched.file = std::make_unique<FileReplacement>(getRepositoryFile(url));
  IntoReplacement body(*fetched.file);
  const std::int64_t start = clock_.milliseconds();
  fetched.result = hosts ? download(url, body, options_, *hosts) : download(url, body, options_);
  // The wait for the disk is taken here, where the download took place, rather than at the
  // commit, which may hold others.
  if (fetched.result.failure == DownloadFailure::None && !fetched.file->flush())
    fetched.result.failure = DownloadFailure::NotStored;
  // The elapsed time includes the flush to disk.
  fetched.elapsed = clock_.milliseconds() - start;
  return fetched;
}

bool Cache::conclude(Fetched& fetched, const LogSink& log,
                     FileReplacement::Directory directory) const {
  // The && short-circuits, so a failed download never reaches commit.
  if (fetched.result.failure == DownloadFailure::None && fetched.file->commit(directory)) {
    log.writeLog(u"repository::updateRepository() - download successfull (" +
                 toText(fetched.elapsed) + u" ms)");
    return true;
  }
  log.writeLog(u"repository::updateRepository() - ERROR: failed to download repository");
  return false;
}

std::int32_t Cache::localAge(TextView file) const {
  const auto written = lastWriteTime(file);
  // Example: date clock 1000, file written at 400, age 600.
  const std::int64_t age = clock_.dateSeconds() - (written ? clock_.toDateSeconds(*written) : 0);
  // Ages beyond the 32-bit range (a file dated far in the future or past) saturate.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      age, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace repository
