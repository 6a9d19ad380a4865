/*
 * Gathers the distinct thumbnail addresses of the mods in document order and checks them on a pool
 * of worker threads. Each thumbnail is downloaded into a file under the workspace and read back
 * within a shared memory budget. It is then decoded with the client's loader and given the size
 * the client shows. When pictures are kept, it is also scaled, encoded as PNG and base64, and
 * appended to one shared pictures file. Everything stops at one deadline: a thumbnail not reached
 * in time stays OutOfTime and counts as not checked. Each failed thumbnail carries one problem,
 * added to Problems in list order once the workers are joined.
 */
#include "tools/repository_check/thumbnail_checks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "repository/platform/files.h"
#include "repository/platform/image.h"
#include "repository/platform/image_scale.h"
#include "repository/working_directory.h"
#include "tools/repository_check/download_reason.h"
#include "tools/repository_check/png_writer.h"
#include "tools/repository_check/shared_memory_budget.h"
#include "tools/repository_check/wording.h"

namespace repository::check {

namespace {

// is_transparent, together with std::equal_to<> in the map below, lets a TextView be looked up
// without building a Text.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(TextView text) const { return std::hash<TextView>{}(text); }
};

// The pictures file, appended to by every worker.
class PictureStore {
 public:
  // Opened with trunc, so any earlier content of the file is dropped.
  explicit PictureStore(const std::filesystem::path& path)
      : out_(path, std::ios::binary | std::ios::trunc) {}

  // Where the bytes now stand, or nothing when they could not be written.
  std::optional<std::uint64_t> append(std::string_view bytes) {
    // The lock keeps each append whole and its returned offset in step with written_ while several
    // workers append.
    const std::lock_guard lock(mutex_);
    if (!out_) return std::nullopt;
    const std::uint64_t at = written_;
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed write leaves the stream failed, so every later append returns nothing as well.
    if (!out_) return std::nullopt;
    written_ += bytes.size();
    return at;
  }

 private:
  std::mutex mutex_;
  std::ofstream out_;
  std::uint64_t written_ = 0;
};

// Skips leading blanks and checks for '<'; e.g. "\n <html>" counts, while an empty or all-blank
// body does not.
bool looksLikeWebPage(std::string_view bytes) {
  const auto start = bytes.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && bytes[start] == '<';
}

using Clock = std::chrono::steady_clock;

// Whether a decoder of the checker's reads pictures that start as `bytes` do.
bool recognised(ByteSpan bytes) {
  for (const ImageDecoder* decoder : {&bmpDecoder(), &icoDecoder(), &pngDecoder(), &jpegDecoder()})
    if (decoder->recognises(bytes)) return true;
  return false;
}

// The memory a picture takes once decoded: as its header says, or as much as the client allows
// when the header does not say; nothing for one that no decoder reads or that is too large.
std::uint64_t decodedBytes(const ImageLoader& loader, ByteSpan bytes) {
  // Four bytes a pixel, over the most pixels the client allows, for a recognised picture whose
  // header states no size.
  constexpr std::uint64_t kLargest = std::uint64_t{kMaxImagePixels} * 4;
  if (const auto stated = loader.statedSize(bytes)) {
    if (!imageSizeAllowed(stated->width, stated->height)) return 0;
    // e.g. a stated 100 x 50 picture takes 20000 bytes.
    return static_cast<std::uint64_t>(stated->width * stated->height) * 4;
  }
  return recognised(bytes) ? kLargest : 0;
}

class ThumbnailChecker {
 public:
  ThumbnailChecker(const ThumbnailOptions& options, PictureStore* pictures,
                   SharedMemoryBudget& memory, Clock::time_point deadline)
      : options_(options), pictures_(pictures), memory_(memory), deadline_(deadline) {
    loader_.registerDecoder(pngDecoder());
    loader_.registerDecoder(jpegDecoder());
  }

  void check(Thumbnail& thumbnail) const {
    // OutOfTime is set first, so every early return below leaves the thumbnail counted as not
    // checked.
    thumbnail.outcome = Thumbnail::Outcome::OutOfTime;
    // Rounded up, so a few microseconds left become one millisecond rather than zero, which the
    // line below treats as no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) return;
    const std::filesystem::path file =
        options_.workspace / nativePath(getThumbnailFile(thumbnail.url));
    const Text path = fromUtf8(file.string());
    std::error_code ignored;
    std::filesystem::create_directory(file.parent_path(), ignored);
    // The download ends with the pass at the latest; one that the pass's end cuts short tells
    // nothing of the thumbnail.
    HttpOptions http = options_.http;
    // A zero total timeout means no limit, so the pass's remaining time is used then; with 30 s
    // allowed and 12 s left, the download gets 12 s.
    const bool endsWithPass = http.totalTimeout.count() == 0 || left < http.totalTimeout;
    if (endsWithPass) http.totalTimeout = left;
    const DownloadResult result = download(thumbnail.url, path, http);
    if (result.failure != DownloadFailure::None) {
      // A failure once the pass's time is spent is left OutOfTime rather than blamed on the
      // thumbnail.
      if (endsWithPass && Clock::now() >= deadline_) return;
      fail(thumbnail, Code::DownloadFailed,
           "cannot be downloaded: " + downloadReason(thumbnail.url, result, options_.http));
      return;
    }
    // The body streamed into the file; memory is taken once it is read back, and then once more
    // for the picture it decodes to. A job that cannot have both gives the body back while it
    // waits, so that no two jobs each hold what the other waits for.
    const auto body = static_cast<std::uint64_t>(result.bytes);
    HeldMemory held(memory_);
    std::optional<std::string> bytes;
    std::uint64_t decoded = 0;
    // The body is held first; the decoded size is added only if there is room at once. Otherwise
    // the bytes are dropped, body and decoded size are waited for together, and the file is read
    // again.
    if (held.hold(body, deadline_)) {
      bytes = readFile(path, options_.http.maxBodyBytes);
      if (bytes) decoded = decodedBytes(loader_, asBytes(*bytes));
      // e.g. a 40 KB body stating 200 x 200 pixels needs 160000 more bytes.
      if (bytes && !held.tryHoldMore(decoded)) {
        bytes.reset();
        if (held.hold(body + decoded, deadline_))
          bytes = readFile(path, options_.http.maxBodyBytes);
      }
    }
    // The downloaded file is removed whatever came of it, so files do not pile up in the
    // workspace.
    std::filesystem::remove(file, ignored);
    if (!bytes) {
      // A hold that ran out at the deadline leaves the thumbnail OutOfTime instead of failing it.
      if (Clock::now() >= deadline_) return;
      fail(thumbnail, Code::NotAPicture, "cannot be read back after its download");
      return;
    }
    std::optional<Image> picture = loader_.load(asBytes(*bytes));
    if (!picture) {
      // The stated size tells a picture refused for its size apart from one that could not be
      // decoded at all.
      const auto stated = loader_.statedSize(asBytes(*bytes));
      if (stated && !imageSizeAllowed(stated->width, stated->height)) {
        fail(thumbnail, Code::PictureTooLarge,
             "is " + std::to_string(stated->width) + " x " + std::to_string(stated->height) +
                 " pixels, and the client shows no picture over " + std::to_string(kMaxImageSide) +
                 " pixels a side or " + std::to_string(kMaxImagePixels) + " pixels in all");
      } else {
        fail(thumbnail, Code::NotAPicture,
             std::string("is not a whole PNG, JPEG, BMP or ICO picture, so the client shows none") +
                 (looksLikeWebPage(*bytes) ? " (it looks like a web page)" : ""));
      }
      return;
    }
    // The raw bytes are freed before scaling and encoding, which need only the decoded picture.
    bytes.reset();
    const ImageSize shown = thumbnailSize(picture->width, picture->height);
    thumbnail.width = shown.width;
    thumbnail.height = shown.height;
    thumbnail.outcome = Thumbnail::Outcome::Shown;
    // Without a pictures file, only the shown size is recorded.
    if (!pictures_) return;
    if (shown.width != picture->width || shown.height != picture->height) {
      if (!resizeImage(*picture, shown.width, shown.height)) {
        fail(thumbnail, Code::NotAPicture,
             "cannot be scaled to the width of the image view (out of memory), so the client "
             "shows none");
        return;
      }
    }
    if (const auto png = encodePng(*picture)) {
      const std::string text = base64(*png);
      // A failed append leaves pictureOffset and pictureBytes untouched, and the outcome stays
      // Shown.
      if (const auto at = pictures_->append(text)) {
        thumbnail.pictureOffset = *at;
        thumbnail.pictureBytes = text.size();
      }
    }
  }

  // Lets the worker's catch, outside the class, fail a thumbnail with the NotAPicture code.
  static void failed(Thumbnail& thumbnail, const std::string& what) {
    fail(thumbnail, Code::NotAPicture, what);
  }

 private:
  static void fail(Thumbnail& thumbnail, Code code, const std::string& what) {
    thumbnail.outcome = Thumbnail::Outcome::Failed;
    thumbnail.width = thumbnail.height = 0;
    std::string message = "The thumbnail " + inQuotes(thumbnail.url, 200) + " " + what;
    // e.g. an address named by 3 mods ends with "; 3 mods name it".
    if (thumbnail.mods > 1) message += "; " + std::to_string(thumbnail.mods) + " mods name it";
    thumbnail.problem =
        makeProblem(code, Document::Thumbnail, {"thumbnail"}, message + ".", thumbnail.firstMod);
  }

  const ThumbnailOptions& options_;
  PictureStore* pictures_;
  SharedMemoryBudget& memory_;
  Clock::time_point deadline_;
  ImageLoader loader_;
};

}  // namespace

// positions[k] is the document position of mod k; inDocument inverts that mapping, and a missing
// or out-of-range position falls back to k. The mods are then walked by document position, so
// firstMod and the order of the thumbnails follow the document. ofMod is indexed by position and
// stays kNone for a mod without a thumbnail.
ThumbnailList collectThumbnails(const repo_mods& mods, std::span<const std::uint32_t> positions) {
  const std::size_t n = mods.mods.size();
  ThumbnailList list;
  list.ofMod.assign(n, ThumbnailList::kNone);
  // The mod at each document position.
  std::vector<std::uint32_t> inDocument(n);
  for (std::size_t k = 0; k < n; ++k)
    inDocument[k < positions.size() && positions[k] < n ? positions[k] : k] =
        static_cast<std::uint32_t>(k);
  std::unordered_map<Text, std::uint32_t, TextHash, std::equal_to<>> index;
  Text address;
  for (std::uint32_t p = 0; p < n; ++p) {
    const Address& thumbnail = mods.mods[inDocument[p]].thumbnail;
    if (thumbnail.empty()) continue;
    // The address is written into one reused buffer and looked up as a view, so a repeated address
    // adds no new entry.
    address.resize(thumbnail.size());
    thumbnail.write(address.data());
    auto found = index.find(TextView(address));
    if (found == index.end()) {
      found = index.emplace(address, static_cast<std::uint32_t>(list.thumbnails.size())).first;
      Thumbnail& added = list.thumbnails.emplace_back();
      added.url = address;
      added.firstMod = p;
    }
    ++list.thumbnails[found->second].mods;
    list.ofMod[p] = found->second;
  }
  return list;
}

std::filesystem::path picturesFile(const std::filesystem::path& workspace) {
  return workspace / "pictures.b64";
}

ThumbnailCounts checkThumbnails(ThumbnailList& list, const ThumbnailOptions& options,
                                Problems& problems) {
  // One deadline for the whole pass, shared by every download and every wait for memory.
  const auto deadline = Clock::now() + options.timeLimit;
  std::vector<Thumbnail*> work;
  for (Thumbnail& thumbnail : list.thumbnails)
    if (isFetchedUrl(thumbnail.url)) work.push_back(&thumbnail);

  std::error_code ignored;
  std::filesystem::create_directories(options.workspace / nativePath(kThumbnailDirectory), ignored);
  std::optional<PictureStore> pictures;
  if (options.keepPictures) pictures.emplace(picturesFile(options.workspace));
  SharedMemoryBudget memory(options.memoryLimit);
  // One const checker serves all workers; the pictures store and the memory budget each take their
  // own lock.
  const ThumbnailChecker checker(options, pictures ? &*pictures : nullptr, memory, deadline);

  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::mutex mutex;
  std::condition_variable progressed;
  const auto worker = [&] {
    // next++ hands each index to exactly one worker, so each thumbnail is checked once.
    for (std::size_t i; (i = next++) < work.size();) {
      try {
        checker.check(*work[i]);
      } catch (const std::exception&) {
        // A std::exception from check fails only this thumbnail, and done still goes up, so the
        // wait below can end.
        ThumbnailChecker::failed(*work[i], "could not be checked: the checker ran out of memory");
      }
      {
        const std::lock_guard lock(mutex);
        ++done;
      }
      progressed.notify_one();
    }
  };
  std::vector<std::thread> threads;
  // Between one and the number of thumbnails, e.g. 8 jobs for 3 thumbnails start 3 threads; an
  // empty list starts one thread, which finds nothing to do.
  const std::size_t jobs =
      std::clamp<std::size_t>(options.jobs, 1, std::max<std::size_t>(1, work.size()));
  for (std::size_t j = 0; j < jobs; ++j) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  // When no thread could start, the calling thread does all the work before the wait below.
  if (threads.empty()) worker();
  {
    std::unique_lock lock(mutex);
    // Progress is reported outside the lock after each finished thumbnail or every 100 ms at most.
    while (done < work.size()) {
      const std::size_t now = done;
      lock.unlock();
      if (options.progress) options.progress(now, work.size());
      lock.lock();
      progressed.wait_for(lock, std::chrono::milliseconds(100));
    }
  }
  for (std::thread& thread : threads)
    thread.join();
  // A final call reports completion, even when there was nothing to fetch.
  if (options.progress) options.progress(work.size(), work.size());

  ThumbnailCounts counts;
  // e.g. 10 fetched addresses with 3 left OutOfTime give 7 checked and 3 not checked.
  for (const Thumbnail* thumbnail : work)
    ++(thumbnail->outcome == Thumbnail::Outcome::OutOfTime ? counts.notChecked : counts.checked);
  // Problems are added after every worker has finished, in the list's order, so the report does
  // not depend on which thread finished first.
  for (Thumbnail& thumbnail : list.thumbnails)
    if (thumbnail.problem) problems.add(*thumbnail.problem);
  return counts;
}

}  // namespace repository::check
