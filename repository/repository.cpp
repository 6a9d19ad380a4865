#include "repository/repository.h"

#include "repository/platform/files.h"

namespace repository {

namespace {
const char16_t kRepositoryList[] = u"repositories/repositories.list";
}

Text defaultRepositoryUrl() {
  return fromLatin1(REPOSITORY_DEFAULT_URL);
}

Repository::Repository(Environment environment)
    : environment_(environment), cache_(log_, *environment_.clock, environment_.http) {}

bool Repository::init() {
  // A directory that exists already is the normal case of every start after the first.
  createDirectory(u"repositories");
  createDirectory(u"repositories/thumbnails");
  writeDefaultRepositoryList();
  if (!environment_.network->start()) {
    log_.writeLog(u"repository::init() - ERROR initializing network");
    return false;
  }
  return true;
}

// A missing or empty list gets the default server; a list of one byte or more, and a directory
// of that name, are left alone.
void Repository::writeDefaultRepositoryList() {
  const auto size = fileSize(kRepositoryList);
  if (size != kFileMissing && size != 0) return;
  replaceFile(kRepositoryList, toUtf8(defaultRepositoryUrl()) + "\r\n");
}

}  // namespace repository
