#pragma once
// The loaded mods documents, keyed by their URL (exact text). Iteration order is part of what the
// user sees, since the list shows the repositories in it: 512 buckets visited in ascending order,
// the bucket of a URL being h mod 512 with h = h * 65599 + code unit over the URL in unsigned
// 32-bit arithmetic, and within a bucket the entry created last first. Entries are never removed
// and keep their address. A re-read replaces an entry's content, but the mods it replaced stay
// in memory until the view that shows rows pointing at them says it no longer does, so a row
// never points at freed memory.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "repository/catalogue/records.h"
#include "repository/platform/text.h"

namespace repository {

class ModRepositories {
 public:
  static constexpr std::uint32_t kBuckets = 512;
  static std::uint32_t bucketOf(TextView url);

  // The entry of `url`, or nullptr.
  const repo_mods* find(TextView url) const;
  // Stores `mods` under `url`: replaces the content of an existing entry (which keeps its place),
  // or creates the entry as the newest of its bucket.
  const repo_mods& store(TextView url, repo_mods mods);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Removes every entry.
  void clear();

  // Frees the mods that re-reads and clear() have replaced; no row may point at them any more.
  void releaseReplaced() { replaced_.clear(); }

  // Rises with every store, so that views can tell when what they derived is stale.
  std::uint64_t generation() const { return generation_; }

  // Calls f(url, mods) for every entry in iteration order.
  template <class F>
  void forEach(F&& f) const {
    for (const auto& bucket : buckets_)
      for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
        f((*it)->url, (*it)->mods);
  }

 private:
  struct Entry {
    Text url;
    repo_mods mods;
  };
  // Oldest first within a bucket; forEach walks each one backwards.
  std::array<std::vector<std::unique_ptr<Entry>>, kBuckets> buckets_;
  std::vector<repo_mods> replaced_;
  std::size_t size_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace repository
