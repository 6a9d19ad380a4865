/*
 * Builds the inputs of the catalogue benchmarks: generated documents, a temporary working
 * directory laid out as a warm cache, and child entry points that time a parse or a catalogue
 * load, report to the parent and exit. spreadOf and minMedian sum up repeated timings.
 */
#include "bench/support/warm_cache.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "bench/support/child_process.h"
#include "bench/support/stopwatch.h"
#include "bench/support/targets.h"
#include "repository/catalogue/mods_key.h"
#include "repository/platform/aes.h"
#include "repository/platform/files.h"
#include "repository/platform/json_reader.h"
#include "repository/repository.h"
#include "repository/working_directory.h"
#include "tools/mods_generator.h"

namespace repository::bench {

std::vector<std::string> generateModsDocuments(int repositories, int modsEach) {
  std::vector<std::string> documents;
  for (int i = 0; i < repositories; ++i) {
    tools::ModsDocumentOptions options;
    options.mods = modsEach;
    // Seeds start at 1 and mod ids at i * modsEach, so with 500 mods each, repository 1 starts at
    // id 500 and no two repositories share an id.
    options.seed = static_cast<std::uint32_t>(i + 1);
    options.firstModId = i * modsEach;
    documents.push_back(tools::generateModsDocument(options));
  }
  return documents;
}

std::string modsDocumentUrl(std::size_t i) {
  // The host lies under the reserved .invalid domain, which never resolves.
  return "http://mods.invalid/r" + std::to_string(i) + "/mods.json";
}

std::string mainDocument(std::size_t i, bool encrypted) {
  // "enc" holds "aes" for an encrypted mods document and stays empty otherwise.
  return R"({"repository":{"name":"Repository )" + std::to_string(i) + R"("},"mods":{"url":")" +
         modsDocumentUrl(i) + R"(","age":1000000000,"enc":")" + (encrypted ? "aes" : "") + "\"}}";
}

WarmCache::WarmCache(const std::vector<std::string>& documents, const std::string& listBase,
                     bool cacheMains) {
  std::string pattern = std::filesystem::temp_directory_path() / "bench-warm-cache-XXXXXX";
  // If mkdtemp fails, root_ stays empty, so ready() is false and the destructor removes nothing.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  root_ = pattern;
  // Writes `bytes` at `path` relative to root_, after converting the path to the native form.
  const auto put = [this](TextView path, std::string_view bytes) {
    replaceFile(fromUtf8((root_ / nativePath(path)).string()), bytes);
  };
  std::filesystem::create_directories(root_ / "repositories/thumbnails");
  std::filesystem::create_directories(root_ / "plain");
  std::string list;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    // Only with two or more documents are the first two encrypted: three documents give 0 and 1
    // encrypted and 2 plain, while a single one stays plain.
    const bool encrypted = i < 2 && documents.size() > 1;
    const std::string mainUrl = listBase + "/r" + std::to_string(i) + "/";
    list += mainUrl + "\r\n";
    // Cache files are named by getRepositoryFile from their URLs, so a start finds them under the
    // same addresses.
    if (cacheMains) put(getRepositoryFile(fromLatin1(mainUrl)), mainDocument(i, encrypted));
    put(getRepositoryFile(fromLatin1(modsDocumentUrl(i))),
        encrypted ? *encryptEcbCts(modsKey(), documents[i]) : documents[i]);
    plainFiles_.push_back("plain/" + std::to_string(i) + ".json");
    put(fromLatin1(plainFiles_.back()), documents[i]);
    // Each document is counted once, at its plain size.
    bytes_ += documents[i].size();
  }
  // An empty list would be given the default server.
  put(kRepositoryList, documents.empty() ? listBase + "/\r\n" : list);
}

WarmCache::~WarmCache() {
  if (!root_.empty()) std::filesystem::remove_all(root_);
}

int parseFilesInChild(const char* directory, int count, char** files) {
  // The files are then opened relative to this directory.
  if (::chdir(directory) != 0) return 1;
  const auto begin = std::chrono::steady_clock::now();
  JsonReader reader;
  for (int i = 0; i < count; ++i)
    if (!reader.readJsonFile(fromUtf8(files[i]))) return 1;
  // The time covers building the reader and reading every file; a failed read returns 1 before
  // anything is reported.
  reportToParent({bench::secondsSince(begin)});
  ::_exit(0);  // the documents are released with the process
}

int loadCatalogueInChild(const char* directory) {
  if (::chdir(directory) != 0) return 1;
  const auto begin = std::chrono::steady_clock::now();
  Repository module;
  module.log().setLogFile(kLogFile);
  module.catalogue().loadRepositoryList();
  // The clock stops before the mods are counted, so the count below is not part of the time.
  const double elapsed = bench::secondsSince(begin);
  std::size_t mods = 0;
  module.modRepositories().forEach(
      [&](const Text&, const repo_mods& entry) { mods += entry.mods.size(); });
  reportToParent({elapsed, static_cast<double>(mods)});
  ::_exit(0);  // the catalogue is released with the process, as at shutdown
}

// Takes the values by copy, so the sort leaves the caller's vector in its order.
Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  // The median is the element at index size / 2, so {1, 2, 3, 4} gives 3; an empty input gives
  // zeros for both.
  return {values.front(), values[values.size() / 2]};
}

std::string minMedian(const Spread& spread, const char* unit, int decimals) {
  // For example, {12.34, 15.0} in "ms" gives "12.3 ms / 15.0 ms".
  return figure(spread.min, unit, decimals) + " / " + figure(spread.median, unit, decimals);
}

}  // namespace repository::bench
