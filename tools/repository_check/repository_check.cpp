#include "tools/repository_check/repository_check.h"

#include <ctime>
#include <system_error>
#include <thread>
#include <vector>

#include "repository/platform/files.h"
#include "repository/working_directory.h"
#include "tools/repository_check/download_reason.h"
#include "tools/repository_check/main_document.h"
#include "tools/repository_check/mod_checks.h"

namespace repository::check {

namespace {

std::string_view nameOf(Document document) {
  switch (document) {
    case Document::Main:
      return "main";
    case Document::Mods:
      return "mods";
    default:
      return "locale";
  }
}

// One document's download into the file the client names for it, below the workspace. A fetch
// made aside runs on a thread of its own from the start, so that a document that does not wait
// for another comes in meanwhile; every fetch has ended when it goes.
class Fetch {
 public:
  Fetch(TextView url, const std::filesystem::path& workspace, const HttpOptions& http, bool aside)
      : url_(url), file_(fromUtf8((workspace / nativePath(getRepositoryFile(url))).string())) {
    const auto run = [this, &http] { result_ = download(url_, file_, http); };
    if (aside) {
      try {
        thread_ = std::thread(run);
        return;
      } catch (const std::system_error&) {
        // fetched here, then
      }
    }
    run();
  }
  ~Fetch() { wait(); }
  Fetch(const Fetch&) = delete;
  Fetch& operator=(const Fetch&) = delete;

  // Records the fetch in `result`: the file, or nothing when the download failed (a problem then).
  std::optional<Text> record(Document document, const CheckOptions& options, CheckResult& result) {
    wait();
    DocumentInfo& info = result.documents.emplace_back();
    info.document = document;
    info.source = toValidUtf8(url_);
    if (result_.failure != DownloadFailure::None) {
      result.problems.add(makeProblem(
          Code::DownloadFailed, document, "",
          "The " + std::string(nameOf(document)) + " document " + inQuotes(url_, 200) +
              " cannot be downloaded: " + downloadReason(result_, options.documentHttp) + "."));
      return std::nullopt;
    }
    info.loaded = true;
    info.bytes = result_.bytes;
    return file_;
  }
  const Text& file() const { return file_; }

 private:
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

  Text url_;
  Text file_;
  DownloadResult result_;
  std::thread thread_;
};

// Removes the files of documents read already, on a thread of its own while the check goes on:
// a document of a gigabyte takes a while to give back to the system. Waits for it when it goes.
class Removal {
 public:
  explicit Removal(std::vector<Text> files) {
    const auto remove = [](const std::vector<Text>& paths) {
      std::error_code ignored;
      for (const Text& path : paths)
        std::filesystem::remove(nativePath(path), ignored);
    };
    try {
      thread_ = std::thread(remove, std::move(files));
    } catch (const std::system_error&) {
      remove(files);
    }
  }
  ~Removal() {
    if (thread_.joinable()) thread_.join();
  }
  Removal(const Removal&) = delete;
  Removal& operator=(const Removal&) = delete;

 private:
  std::thread thread_;
};

}  // namespace

CheckResult checkRepository(TextView url, const std::filesystem::path& workspace,
                            const CheckOptions& options) {
  CheckResult result;
  result.subject = toValidUtf8(url);
  std::error_code ignored;
  std::filesystem::create_directories(workspace / nativePath(kCacheDirectory), ignored);
  JsonReader reader(options.documents);

  const auto mainFile =
      Fetch(url, workspace, options.documentHttp, false).record(Document::Main, options, result);
  const auto main = mainFile ? checkMainDocument(*mainFile, reader, result.problems) : std::nullopt;
  if (!main) {
    finishCheck(result, workspace, options);
    return result;
  }
  // A repository without a name is skipped by the client; its documents are checked all the
  // same, so that one run shows everything to mend. The locale document waits for nothing: it
  // comes in while the mods document is read, unless the two are one file.
  const bool modsWanted = !main->mods.url.empty() && isFetchedUrl(main->mods.url);
  const bool localeWanted = !main->locale.url.empty() && isFetchedUrl(main->locale.url);
  const bool localeAside =
      !modsWanted || getRepositoryFile(main->locale.url) != getRepositoryFile(main->mods.url);
  std::optional<Fetch> locale;
  if (localeWanted && localeAside)
    locale.emplace(main->locale.url, workspace, options.documentHttp, true);
  std::vector<Text> read = {*mainFile};
  if (modsWanted) {
    Fetch mods(main->mods.url, workspace, options.documentHttp, false);
    if (const auto modsFile = mods.record(Document::Mods, options, result)) {
      read.push_back(*modsFile);
      const ModsMarking marking{main->mods.enc == u"aes",
                                "the main document's mods.enc is " + inQuotes(main->mods.enc)};
      result.documents.back().encrypted = marking.aes;
      result.mods = checkModsDocument(*modsFile, marking, options.key, reader, result.problems);
      if (result.mods)
        checkIdentity(main->repository, result.mods->record.repo_info, result.problems);
    }
  }
  if (localeWanted && !localeAside)
    locale.emplace(main->locale.url, workspace, options.documentHttp, false);
  if (locale) {
    if (const auto localeFile = locale->record(Document::Locale, options, result)) {
      read.push_back(*localeFile);
      checkLocaleDocument(*localeFile, reader, result.problems);
    }
  }
  const Removal removal(std::move(read));
  finishCheck(result, workspace, options);
  return result;
}

void finishCheck(CheckResult& result, const std::filesystem::path& workspace,
                 const CheckOptions& options) {
  if (result.mods) {
    const std::int64_t now = options.now != 0 ? options.now : std::time(nullptr);
    checkMods(result.mods->record, result.mods->positions, now, result.problems);
    if (options.thumbnails) {
      result.thumbnails = collectThumbnails(result.mods->record, result.mods->positions);
      ThumbnailOptions thumbnails;
      thumbnails.http = options.thumbnailHttp;
      thumbnails.jobs = options.jobs;
      thumbnails.workspace = workspace;
      thumbnails.keepPictures = options.keepPictures;
      thumbnails.progress = options.progress;
      result.thumbnailsChecked = checkThumbnails(result.thumbnails, thumbnails, result.problems);
      result.thumbnailsFetched = true;
    }
  }
  result.problems.sort();
}

}  // namespace repository::check
