#pragma once
// What the catalogue benchmarks share: generated mods documents, a working directory holding the
// cache of an earlier run (a warm cache) for the program to start in, the bare parse of the same
// documents in a process of its own, and the minimum and median of repeated runs.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace repository::bench {

// Mods documents of `modsEach` generated mods each, with distinct seeds and mod ids.
std::vector<std::string> generateModsDocuments(int repositories, int modsEach);

// The address of mods document i, and the main document of repository i that names it.
std::string modsDocumentUrl(std::size_t i);
std::string mainDocument(std::size_t i, bool encrypted);

// A working directory of its own under the system's temporary folder, removed with everything in
// it at the end. Every mods document is fresh in its cache (its stated age is large, so it is not
// fetched again; the first two encrypted when there are several), and beside each is a plain copy
// for the bare parse. The repository list names the main documents at `listBase` + "/r<i>/"
// (with no documents, `listBase` + "/" alone); with `cacheMains`, their copies are in the cache.
class WarmCache {
 public:
  WarmCache(const std::vector<std::string>& documents, const std::string& listBase,
            bool cacheMains);
  ~WarmCache();
  WarmCache(const WarmCache&) = delete;
  WarmCache& operator=(const WarmCache&) = delete;

  bool ready() const { return !root_.empty(); }
  std::string path() const { return root_.string(); }
  // The plain copies, relative to path().
  const std::vector<std::string>& plainFiles() const { return plainFiles_; }
  // The size of all the documents.
  std::size_t bytes() const { return bytes_; }

 private:
  std::filesystem::path root_;
  std::vector<std::string> plainFiles_;
  std::size_t bytes_ = 0;
};

// In a child (see child_process.h): parses the files below `directory` with the project's
// reader, one after the other, and reports the seconds it took; the exit status.
int parseFilesInChild(const char* directory, int count, char** files);

// In a child: loads the catalogue of the working directory `directory` as a start does, and
// reports the seconds it took and the number of mods loaded; the exit status.
int loadCatalogueInChild(const char* directory);

struct Spread {
  double min = 0;
  double median = 0;
};
Spread spreadOf(std::vector<double> values);
// "min / median" of a spread, each with its unit.
std::string minMedian(const Spread& spread, const char* unit, int decimals = 1);

}  // namespace repository::bench
