#include "repository/repository.h"

#include "repository/catalogue/mods_key.h"
#include "repository/platform/files.h"
#include "repository/working_directory.h"

namespace repository {

namespace {

// The window system of a module that runs without one: no number is a window or a control, so
// the view logs its failures and draws nothing.
class NoWindows final : public Gui {
 public:
  bool isWindow(int) override { return false; }
  bool isGadget(int) override { return false; }
  void removeAllRows(int) override {}
  void removeColumn(int, int) override {}
  void insertColumn(int, int, TextView, int) override {}
  void appendRow(int, RowTexts&, std::size_t, const mod*) override {}
  void suspendRedraw(int) override {}
  void resumeRedraw(int) override {}
  void repaint(int) override {}
  void setPicture(int, const Image&) override {}
};

Gui& guiOf(const Environment& environment) {
  static NoWindows none;
  return environment.gui ? *environment.gui : none;
}

}  // namespace

HttpOptions documentDownloads() {
  HttpOptions options;
  options.maxBodyBytes = REPOSITORY_MAX_DOCUMENT_BYTES;
  return options;
}

HttpOptions thumbnailDownloads() {
  HttpOptions options;
  options.totalTimeout = std::chrono::seconds(10);
  options.maxBodyBytes = REPOSITORY_MAX_THUMBNAIL_BYTES;
  return options;
}

Text defaultRepositoryUrl() {
  return fromLatin1(REPOSITORY_DEFAULT_URL);
}

Repository::Repository(Environment environment)
    : environment_(environment),
      json_(environment_.documents),
      cache_(log_, *environment_.clock, environment_.http),
      modsLoader_(log_, json_, cache_, modRepositories_, modsKey()),
      catalogue_(log_, json_, cache_, *environment_.clock, modsLoader_, *environment_.resolver),
      columnView_(guiOf(environment_), log_, json_),
      filter_(guiOf(environment_), log_, modRepositories_, columnView_),
      thumbnails_(guiOf(environment_), log_, images_, environment_.thumbnailHttp) {}

bool Repository::init() {
  createStores();
  // A directory that exists already is the normal case of every start after the first.
  createDirectory(kCacheDirectory);
  createDirectory(kThumbnailDirectory);
  removeLeftovers();
  images_.registerDecoder(pngDecoder());
  images_.registerDecoder(jpegDecoder());
  writeDefaultRepositoryList();
  if (!environment_.network->start()) {
    log_.writeLog(u"repository::init() - ERROR initializing network");
    return false;
  }
  return true;
}

// Every store starts empty, in this order; `_columns` starts with one empty descriptor.
void Repository::createStores() {
  thumbnails_.createThumbnailCache();
  modRepositories_.clear();
  catalogue_.clearRepositoryList();
  columnView_.createColumnDefinitions();
}

// The files that a run which ended before it could finish writing them left behind, wherever the
// program writes files whole: the working directory (columns.json), the cache and the thumbnails'
// folders. Where the file system has unnamed files, a crash leaves nothing to find here.
void Repository::removeLeftovers() {
  removeStaleTemporaries(u".");
  removeStaleTemporaries(kCacheDirectory);
  removeStaleTemporaries(kThumbnailDirectory);
  for (const Text& folder : thumbnailFolders())
    removeStaleTemporaries(folder);
}

// A missing or empty list gets the default server; a list of one byte or more, and a directory
// of that name, are left alone.
void Repository::writeDefaultRepositoryList() {
  const auto size = fileSize(kRepositoryList);
  if (size != kFileMissing && size != 0) return;
  replaceFile(kRepositoryList, toUtf8(defaultRepositoryUrl()) + "\r\n");
}

}  // namespace repository
