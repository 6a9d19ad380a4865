#include "tools/repository_check/repository_check.h"

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <vector>

#include "repository/platform/download_session.h"
#include "repository/platform/growing_array.h"
#include "tools/repository_check/download_reason.h"
#include "tools/repository_check/main_document.h"
#include "tools/repository_check/mod_checks.h"
#include "tools/repository_check/wording.h"

namespace repository::check {

namespace {

// One document's download into memory, where the check reads it as the client reads the file
// it downloads it into. It runs in the check's download session, as the client's do: the main
// document first, then the documents it names side by side, each host's name resolved once and a
// host that did not answer not waited for again. Every fetch has ended when it goes.
class Fetch {
 public:
  Fetch(TextView url, const HttpOptions& http, DownloadSession& session) : url_(url) {
    session.run(url_, [this, &http, &session] {
      DownloadResult result = session.download(url_, body_, http);
      const std::lock_guard lock(mutex_);
      result_ = std::move(result);
      done_ = true;
      ended_.notify_all();
    });
  }
  ~Fetch() { wait(); }
  Fetch(const Fetch&) = delete;
  Fetch& operator=(const Fetch&) = delete;

  // Records the fetch in `result`: the document's bytes, which live as long as the fetch, or
  // nothing when the download failed (a problem then).
  std::optional<std::span<const std::uint8_t>> record(Document document,
                                                      const CheckOptions& options,
                                                      CheckResult& result) {
    wait();
    DocumentInfo& info = result.documents.emplace_back();
    info.document = document;
    info.source = toValidUtf8(url_);
    if (result_.failure != DownloadFailure::None) {
      result.problems.add(makeProblem(
          Code::DownloadFailed, document, {},
          "The " + std::string(documentName(document)) + " document " + inQuotes(url_, 200) +
              " cannot be downloaded: " + downloadReason(url_, result_, options.documentHttp) +
              "."));
      return std::nullopt;
    }
    info.loaded = true;
    info.bytes = result_.bytes;
    return body_.bytes();
  }

 private:
  // The body as it arrives, in memory that grows without copying what it holds.
  class Body final : public BodySink {
   public:
    bool write(std::string_view bytes) override {
      try {
        bytes_.append({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        return true;
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), bytes_.size()}; }

   private:
    GrowingArray<std::uint8_t> bytes_;
  };

  void wait() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return done_; });
  }

  Text url_;
  Body body_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  DownloadResult result_;
};

}  // namespace

CheckResult checkRepository(TextView url, const std::filesystem::path& workspace,
                            const CheckOptions& options) {
  CheckResult result;
  result.subject = toValidUtf8(url);
  JsonReader reader(options.documents);
  DownloadSession session(*options.resolver);

  std::optional<repo_main> main;
  {
    Fetch fetch(url, options.documentHttp, session);
    if (const auto bytes = fetch.record(Document::Main, options, result))
      main = checkMainDocument(*bytes, reader, result.problems);
  }  // its bytes are not needed again
  if (!main) {
    finishCheck(result, workspace, options);
    return result;
  }
  // A repository without a name is skipped by the client; its documents are checked all the
  // same, so that one run shows everything to mend. The mods and locale documents come in side
  // by side; the locale document's while the mods document is read.
  const bool modsWanted = !main->mods.url.empty() && isFetchedUrl(main->mods.url);
  const bool localeWanted = !main->locale.url.empty() && isFetchedUrl(main->locale.url);
  std::optional<Fetch> mods, locale;
  if (modsWanted) mods.emplace(main->mods.url, options.documentHttp, session);
  if (localeWanted) locale.emplace(main->locale.url, options.documentHttp, session);
  if (mods) {
    if (const auto modsBytes = mods->record(Document::Mods, options, result)) {
      const ModsMarking marking{main->mods.enc == u"aes",
                                "the main document's mods.enc is " + inQuotes(main->mods.enc)};
      result.documents.back().encrypted = marking.aes;
      result.mods = checkModsDocument(*modsBytes, marking, options.key, reader, result.problems);
      if (result.mods)
        checkIdentity(main->repository, result.mods->record.repo_info, result.problems);
    }
  }
  if (locale) {
    if (const auto localeBytes = locale->record(Document::Locale, options, result))
      checkLocaleDocument(*localeBytes, reader, result.problems);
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
      thumbnails.timeLimit = options.thumbnailTimeLimit;
      thumbnails.memoryLimit = options.thumbnailMemory;
      thumbnails.workspace = workspace;
      thumbnails.keepPictures = options.keepPictures;
      thumbnails.progress = options.progress;
      const ThumbnailCounts counts =
          checkThumbnails(result.thumbnails, thumbnails, result.problems);
      result.thumbnailsChecked = counts.checked;
      result.thumbnailsNotChecked = counts.notChecked;
      result.thumbnailsFetched = true;
    }
  }
  result.problems.sort();
}

}  // namespace repository::check
