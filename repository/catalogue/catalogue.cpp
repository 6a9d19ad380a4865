#include "repository/catalogue/catalogue.h"

#include "repository/catalogue/ordered_log.h"
#include "repository/catalogue/staged_load.h"
#include "repository/platform/download_session.h"
#include "repository/platform/files.h"
#include "repository/working_directory.h"

namespace repository {

bool Catalogue::loadRepositoryList() {
  log_.writeLog(u"repository::loadRepositoryList()");
  const std::int64_t start = clock_.milliseconds();
  repositoryList_.clear();
  if (fileSize(kRepositoryList) > kMaxRepositoryListBytes) {
    log_.writeLog(u"repository::loadRepositoryList() - ERROR: the list {" + Text(kRepositoryList) +
                  u"} is larger than " + toText(kMaxRepositoryListBytes) +
                  u" bytes and is not read");
    return false;
  }
  if (auto lines = readLines(kRepositoryList, kMaxRepositoryListBytes))
    repositoryList_ = std::move(*lines);
  if (repositoryList_.empty()) return false;
  load(repositoryList_);
  // The documents of one load share the memory that each leaves behind; the run needs it no
  // longer.
  reader_.releaseKeptMemory();
  log_.writeLog(u"repository::loadRepositoryList() - finished loading repositories in " +
                toText(clock_.milliseconds() - start) + u" ms");
  return true;
}

void Catalogue::loadRepository(TextView url) {
  load({Text(url)});
}

void Catalogue::load(const std::vector<Text>& urls) {
  // The session goes last: every download has ended before it does.
  DownloadSession session(resolver_);
  OrderedLog log(log_);
  StagedLoad({reader_, cache_, clock_, mods_, *this}, session, log).loadRepositories(urls);
  // The files of the load were put in place without waiting for the disk each time; one wait
  // makes every rename durable.
  syncDirectory(kCacheDirectory);
}

void Catalogue::loadRepositoryLocale(TextView url) {
  checkLocale(url, log_, [this](TextView missing) { return cache_.updateRepository(missing); });
}

void Catalogue::checkLocale(TextView url, const LogSink& log, const Update& update) {
  const Text file = getRepositoryFile(url);
  log.writeLog(u"repository::loadRepositoryLocale(" + Text(url) + u")");
  log.writeLog(u"repository::loadRepositoryLocale() - filename: {" + file + u"}");
  if (fileSize(file) < 0) {
    log.writeLog(
        u"repository::loadRepositoryLocale() - repository file not present, load from server");
    update(url);
  }
  const auto document = reader_.readJsonFile(file);
  if (!document) {
    log.writeLog(u"repository::loadRepositoryLocale() - ERROR: Could not load JSON");
    return;
  }
  if (!document->root().isObject())
    log.writeLog(
        u"repository::loadRepositoryLocale() - ERROR: Locale Repository should be of type JSON "
        u"Object");
}

}  // namespace repository
