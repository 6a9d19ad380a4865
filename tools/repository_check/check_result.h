#pragma once
// What a check is given and what it finds: the options (the client's own waits, limits and key
// unless a test or the command line says otherwise), and the result the reports are made from.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "repository/catalogue/mods_key.h"
#include "repository/platform/aes.h"
#include "repository/platform/http.h"
#include "repository/platform/json_reader.h"
#include "repository/repository.h"
#include "tools/repository_check/findings.h"
#include "tools/repository_check/mods_document.h"
#include "tools/repository_check/thumbnail_checks.h"

namespace repository::check {

struct CheckOptions {
  AesKey key = modsKey();
  HttpOptions documentHttp = documentDownloads();
  HttpOptions thumbnailHttp = thumbnailDownloads();
  JsonReader::Limits documents = JsonReader::Limits::defaults();
  // How the documents' host names are resolved.
  Resolver* resolver = &systemResolver();
  // Fetch and decode every thumbnail, `jobs` at a time, within the time limit and the memory
  // that the jobs share (see thumbnail_checks.h).
  bool thumbnails = false;
  unsigned jobs = 8;
  std::chrono::milliseconds thumbnailTimeLimit = kThumbnailTimeLimit;
  std::uint64_t thumbnailMemory = kThumbnailMemory;
  // Keep every thumbnail shown, scaled as the client shows it, for a page (see thumbnail_checks.h).
  bool keepPictures = false;
  // Seconds since 1970 (UTC) that `changed` is compared with; 0 for the system's clock.
  std::int64_t now = 0;
  std::function<void(std::size_t done, std::size_t total)> progress;
};

// One document as the check met it.
struct DocumentInfo {
  Document document = Document::Main;
  std::string source;   // its URL or path, UTF-8
  bool loaded = false;  // downloaded, or read from disk
  std::int64_t bytes = 0;
  bool encrypted = false;
};

struct CheckResult {
  std::string subject;  // the repository URL or the document file checked
  std::vector<DocumentInfo> documents;
  Problems problems;
  // The mods as the client keeps them, when it reads them.
  std::optional<ModsDocument> mods;
  // With thumbnails checked: every distinct one, how many were fetched and checked, and how many
  // were left unchecked when the time ran out.
  ThumbnailList thumbnails;
  bool thumbnailsFetched = false;
  std::size_t thumbnailsChecked = 0;
  std::size_t thumbnailsNotChecked = 0;

  std::size_t modCount() const { return mods ? mods->record.mods.size() : 0; }
};

}  // namespace repository::check
