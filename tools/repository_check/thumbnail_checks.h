#pragma once
// The thumbnails, fetched and decoded as the client does when a mod is selected: each distinct
// address once, into the file the client names for it, loaded by content with the decoders the
// program registers (PNG, JPEG, and the built-in BMP and ICO), within the client's size limits.
// Several are fetched at a time: download() and the decoders keep no state between calls and
// share none, so each thread works on its own thumbnail with nothing to lock but the file that
// collects the pictures and the memory budget that all of them share. The whole pass has a time
// limit, past which the thumbnails left are not checked but counted.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "repository/catalogue/records.h"
#include "repository/platform/http.h"
#include "tools/repository_check/findings.h"

namespace repository::check {

struct Thumbnail {
  enum class Outcome : std::uint8_t {
    NotFetched,  // an address the client does not fetch (a problem of the mod already)
    Failed,      // not downloaded, not a picture, or too large
    Shown,
    OutOfTime,  // not checked: the time of the pass ran out first
  };

  Text url;
  std::uint32_t firstMod = 0;  // the first mod in the document that names it
  std::uint32_t mods = 0;      // how many mods name it
  Outcome outcome = Outcome::NotFetched;
  // As the client shows it, scaled to the width of the image view.
  int width = 0;
  int height = 0;
  std::optional<Problem> problem;
  // With pictures kept: where its PNG (base64) stands in the pictures file.
  std::uint64_t pictureOffset = 0;
  std::uint64_t pictureBytes = 0;
};

struct ThumbnailList {
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::vector<Thumbnail> thumbnails;
  // Per mod, by its position in the document: its thumbnail's index, or kNone.
  std::vector<std::uint32_t> ofMod;
};

// The distinct thumbnail addresses of the mods (as the client completes them), in the document
// order of the first mod that names each. Mods without any address have none.
ThumbnailList collectThumbnails(const repo_mods& mods, std::span<const std::uint32_t> positions);

// What the jobs may hold in memory at once, together: the bodies read back and the pictures
// decoded from them. A body may be 32 MiB and a picture 256 MB, so that one of the largest
// pictures leaves room for the others' bodies.
inline constexpr std::uint64_t kThumbnailMemory = std::uint64_t{512} << 20;
inline constexpr std::chrono::seconds kThumbnailTimeLimit{600};

struct ThumbnailOptions {
  HttpOptions http;
  unsigned jobs = 8;
  // For the whole pass; a download under way when it ends is cut short and not counted.
  std::chrono::milliseconds timeLimit = kThumbnailTimeLimit;
  std::uint64_t memoryLimit = kThumbnailMemory;
  // The downloads go below it, into the client's thumbnail folders.
  std::filesystem::path workspace;
  // Keeps every picture shown, scaled as the client shows it, as PNG in picturesFile().
  bool keepPictures = false;
  // Told how many are done, now and then, from the calling thread.
  std::function<void(std::size_t done, std::size_t total)> progress;
};

// The file of the kept pictures: their PNG bytes in base64, one after the other.
std::filesystem::path picturesFile(const std::filesystem::path& workspace);

struct ThumbnailCounts {
  std::size_t checked = 0;
  std::size_t notChecked = 0;  // left when the time ran out
};

// Fetches and decodes every thumbnail the client fetches, `jobs` at a time, until the time limit;
// their problems are added to `problems` in list order.
ThumbnailCounts checkThumbnails(ThumbnailList& list, const ThumbnailOptions& options,
                                Problems& problems);

}  // namespace repository::check
