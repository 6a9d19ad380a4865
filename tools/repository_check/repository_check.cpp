#include "tools/repository_check/repository_check.h"

#include <ctime>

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

// Downloads the document at `url` into the file the client names for it, below the workspace;
// that file, or nothing when the download failed (a problem then).
std::optional<Text> fetch(TextView url, Document document, const std::filesystem::path& workspace,
                          const CheckOptions& options, CheckResult& result) {
  DocumentInfo& info = result.documents.emplace_back();
  info.document = document;
  info.source = toValidUtf8(url);
  const Text file = fromUtf8((workspace / nativePath(getRepositoryFile(url))).string());
  const DownloadResult got = download(url, file, options.documentHttp);
  if (got.failure != DownloadFailure::None) {
    result.problems.add(makeProblem(
        Code::DownloadFailed, document, "",
        "The " + std::string(nameOf(document)) + " document " + inQuotes(url, 200) +
            " cannot be downloaded: " + downloadReason(got, options.documentHttp) + "."));
    return std::nullopt;
  }
  info.loaded = true;
  info.bytes = got.bytes;
  return file;
}

}  // namespace

CheckResult checkRepository(TextView url, const std::filesystem::path& workspace,
                            const CheckOptions& options) {
  CheckResult result;
  result.subject = toValidUtf8(url);
  std::error_code ignored;
  std::filesystem::create_directories(workspace / nativePath(kCacheDirectory), ignored);
  JsonReader reader(options.documents);

  const auto mainFile = fetch(url, Document::Main, workspace, options, result);
  const auto main = mainFile ? checkMainDocument(*mainFile, reader, result.problems) : std::nullopt;
  if (!main) {
    finishCheck(result, workspace, options);
    return result;
  }
  // A repository without a name is skipped by the client; its documents are checked all the
  // same, so that one run shows everything to mend.
  if (!main->mods.url.empty() && isFetchedUrl(main->mods.url)) {
    if (const auto modsFile = fetch(main->mods.url, Document::Mods, workspace, options, result)) {
      const ModsMarking marking{main->mods.enc == u"aes",
                                "the main document's mods.enc is " + inQuotes(main->mods.enc)};
      result.documents.back().encrypted = marking.aes;
      result.mods = checkModsDocument(*modsFile, marking, options.key, reader, result.problems);
      if (result.mods)
        checkIdentity(main->repository, result.mods->record.repo_info, result.problems);
    }
  }
  if (!main->locale.url.empty() && isFetchedUrl(main->locale.url)) {
    if (const auto localeFile =
            fetch(main->locale.url, Document::Locale, workspace, options, result))
      checkLocaleDocument(*localeFile, reader, result.problems);
  }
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
