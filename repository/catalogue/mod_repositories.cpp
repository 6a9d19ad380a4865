/*
 * Holds mods documents by URL in 512 fixed buckets of owned entries; store replaces or appends and
 * bumps the generation, and replaced content is parked until releaseReplaced.
 */
#include "repository/catalogue/mod_repositories.h"

namespace repository {

std::uint32_t ModRepositories::bucketOf(TextView url) {
  std::uint32_t h = 0;
  // Example "ab": h = 97, then 97 * 65599 + 98 = 6363201, which mod 512 is bucket 65; long URLs
  // wrap modulo 2^32.
  for (const char16_t unit : url)
    h = h * 65599u + unit;
  return h % kBuckets;
}

const repo_mods* ModRepositories::find(TextView url) const {
  for (const auto& entry : buckets_[bucketOf(url)])
    if (entry->url == url) return &entry->mods;
  return nullptr;
}

const repo_mods& ModRepositories::store(TextView url, repo_mods mods) {
  ++generation_;
  auto& bucket = buckets_[bucketOf(url)];
  for (auto& entry : bucket) {
    if (entry->url == url) {
      // The old mods are parked rather than freed, and the entry keeps its address.
      replaced_.push_back(std::move(entry->mods));
      entry->mods = std::move(mods);
      return entry->mods;
    }
  }
  bucket.push_back(std::make_unique<Entry>(Entry{Text(url), std::move(mods)}));
  ++size_;
  return bucket.back()->mods;
}

void ModRepositories::clear() {
  for (auto& bucket : buckets_) {
    for (auto& entry : bucket)
      replaced_.push_back(std::move(entry->mods));
    bucket.clear();
  }
  size_ = 0;
  ++generation_;
}

}  // namespace repository
