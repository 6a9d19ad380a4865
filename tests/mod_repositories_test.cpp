/*
 * Tests ModRepositories, a map from URL text to repo_mods whose bucket is given by bucketOf.
 * forEach visits buckets in rising index and, within a bucket, the most recently stored entry
 * first. Storing an existing URL replaces its content at the same address, and find matches
 * exactly, with case.
 */
#include "repository/catalogue/mod_repositories.h"

#include <gtest/gtest.h>

namespace repository {
namespace {

repo_mods named(const char16_t* name) {
  repo_mods mods;
  // The mod's name is kept through the returned value's own pool.
  mods.mods.emplace_back().name = mods.pool.keep(name);
  return mods;
}

std::vector<Text> order(const ModRepositories& map) {
  std::vector<Text> urls;
  // Records URLs in the order forEach visits them.
  map.forEach([&](const Text& url, const repo_mods&) { urls.push_back(url); });
  return urls;
}

TEST(ModRepositories, IteratesBucketsUpwardAndTheNewestOfABucketFirst) {
  // Buckets: c 487, a 229, b 102, "a" 97, mods-aes 97.
  const Text c = u"http://c/mods.json", a = u"http://a/mods.json", b = u"http://b/mods.json";
  const Text shortA = u"a", aes = u"http://127.0.0.1:8765/mods-aes.json";
  EXPECT_EQ(ModRepositories::bucketOf(c), 487u);
  EXPECT_EQ(ModRepositories::bucketOf(aes), 97u);
  EXPECT_EQ(ModRepositories::bucketOf(shortA), 97u);
  EXPECT_EQ(ModRepositories::bucketOf(u""), 0u);

  ModRepositories map;
  for (const Text& url : {c, a, b, shortA, aes})
    map.store(url, named(url.c_str()));
  // aes and "a" share bucket 97, and aes was stored later, so it comes first. Then come b (102), a
  // (229) and c (487).
  EXPECT_EQ(order(map), (std::vector<Text>{aes, shortA, b, a, c}));

  // Storing again replaces the content in place.
  const repo_mods* before = map.find(shortA);
  map.store(shortA, named(u"again"));
  EXPECT_EQ(map.find(shortA), before);
  EXPECT_EQ(map.find(shortA)->mods[0].name, u"again");
  EXPECT_EQ(order(map), (std::vector<Text>{aes, shortA, b, a, c}));
  EXPECT_EQ(map.size(), 5u);
  EXPECT_EQ(map.find(u"A"), nullptr);
}

}  // namespace
}  // namespace repository
