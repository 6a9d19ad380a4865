#include "repository/catalogue/cache.h"

#include <algorithm>
#include <limits>

#include "repository/platform/files.h"
#include "repository/working_directory.h"

namespace repository {

bool Cache::updateRepository(TextView url) {
  log_.writeLog(u"repository::updateRepository(" + Text(url) + u")");
  const Text file = getRepositoryFile(url);
  const std::int64_t start = clock_.milliseconds();
  if (downloadToFile(url, file, options_) != 0) {
    const std::int64_t elapsed = clock_.milliseconds() - start;
    log_.writeLog(u"repository::updateRepository() - download successfull (" + toText(elapsed) +
                  u" ms)");
    return true;
  }
  log_.writeLog(u"repository::updateRepository() - ERROR: failed to download repository");
  return false;
}

std::int32_t Cache::localAge(TextView file) const {
  const auto written = lastWriteTime(file);
  const std::int64_t age = clock_.dateSeconds() - (written ? clock_.toDateSeconds(*written) : 0);
  // Ages beyond the 32-bit range (a file dated far in the future or past) saturate.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      age, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace repository
