#pragma once
// The cache files of the repository documents: one file per URL text, named by the URL digest
// (getRepositoryFile), refreshed by updateRepository and judged by its local age on the date clock.
// The cache keeps no state of its own; the files outlive the run.

#include <cstdint>

#include "repository/catalogue/log.h"
#include "repository/platform/clock.h"
#include "repository/platform/http.h"
#include "repository/platform/text.h"

namespace repository {

class Cache {
 public:
  // `log` and `clock` must outlive the cache.
  Cache(const Log& log, Clock& clock, HttpOptions options = {})
      : log_(log), clock_(clock), options_(options) {}

  // Downloads `url` into its cache file and logs the outcome with the elapsed time; true when
  // the download wrote at least one byte. A failure leaves the previous file as it was.
  bool updateRepository(TextView url);

  // The date clock's current value minus the file's last-write time on the date clock, in
  // seconds; a missing file counts as written at 0, so its age is the clock's whole value.
  std::int32_t localAge(TextView file) const;

 private:
  const Log& log_;
  Clock& clock_;
  HttpOptions options_;
};

}  // namespace repository
