#pragma once
// The cache files of the repository documents: one file per URL text, named by the URL digest
// (getRepositoryFile), refreshed by updateRepository and judged by its local age on the date clock.
// The cache keeps no state of its own; the files outlive the run.

#include <cstdint>
#include <functional>
#include <memory>

#include "repository/catalogue/log.h"
#include "repository/platform/clock.h"
#include "repository/platform/files.h"
#include "repository/platform/http.h"
#include "repository/platform/text.h"

namespace repository {

// How a step has a cache file fetched again: updateRepository, or its turn of a download made
// ahead (see Cache::fetch). True when the file was replaced.
using Update = std::function<bool(TextView url)>;

class Cache {
 public:
  // `log` and `clock` must outlive the cache.
  Cache(const Log& log, Clock& clock, HttpOptions options = {})
      : log_(log), clock_(clock), options_(options) {}

  // Downloads `url` into its cache file and logs the outcome with the elapsed time; true when
  // the download wrote at least one byte. A failure leaves the previous file as it was.
  bool updateRepository(TextView url);

  // updateRepository in two halves, for downloads made side by side whose outcomes the log tells
  // in the order of the work. fetch() downloads, through `hosts`, into a replacement of the cache
  // file that waits beside it, its data on the disk; it logs nothing and may run on any thread.
  // settle() then logs what updateRepository logs and puts the new file in place, at the moment
  // updateRepository would; the renames of a load reach the disk with one syncDirectory of the
  // cache directory at its end.
  struct Fetched {
    DownloadResult result;
    std::unique_ptr<FileReplacement> file;
    std::int64_t elapsed = 0;  // milliseconds
  };
  Fetched fetch(TextView url, HostDirectory& hosts) const;
  bool settle(TextView url, Fetched& fetched, const LogSink& log) const;

  // The date clock's current value minus the file's last-write time on the date clock, in
  // seconds; a missing file counts as written at 0, so its age is the clock's whole value.
  std::int32_t localAge(TextView file) const;

 private:
  Fetched fetch(TextView url, HostDirectory* hosts) const;
  // Puts the fetched file in place when its download succeeded, and logs the outcome.
  bool conclude(Fetched& fetched, const LogSink& log, FileReplacement::Directory directory) const;

  const Log& log_;
  Clock& clock_;
  HttpOptions options_;
};

}  // namespace repository
