#pragma once
// Helpers for tests that make or look at records: mods written with texts of their own and put
// into a repo_mods record (whose pool then holds their texts), the texts of a pooled list as
// plain texts, and readable failure messages for pooled texts.

#include <ostream>
#include <vector>

#include "repository/catalogue/records.h"

namespace repository {

inline std::vector<Text> texts(ListRef<TextRef> list) {
  return std::vector<Text>(list.begin(), list.end());
}

// How GoogleTest prints a pooled text: as UTF-8 in quotes.
inline void PrintTo(TextRef text, std::ostream* out) {
  *out << '"' << toUtf8(text) << '"';
}

namespace tests {

// A mod as a test writes it down: every field of `mod` but the files, with texts of its own.
struct PlainMod {
  std::int32_t mod_id = 0;
  Text name;
  std::int32_t author_id = 0;
  Text author_name;
  Text thumbnail;
  std::int32_t views = 0;
  std::int32_t downloads = 0;
  std::int32_t likes = 0;
  std::int32_t created = 0;
  std::int32_t changed = 0;
  std::vector<Text> tags;
  Text tags_string;
  Text version;
  Text state;
  Text url;
};

// A repo_mods record holding these mods, in this order.
inline repo_mods repositoryOf(const std::vector<PlainMod>& plain) {
  repo_mods repository;
  TextPool& pool = repository.pool;
  for (const PlainMod& p : plain) {
    mod& m = repository.mods.emplace_back();
    m.mod_id = p.mod_id;
    m.name = pool.keep(p.name);
    m.author_id = p.author_id;
    m.author_name = pool.keep(p.author_name);
    m.thumbnail = pool.keep(p.thumbnail);
    m.views = p.views;
    m.downloads = p.downloads;
    m.likes = p.likes;
    m.created = p.created;
    m.changed = p.changed;
    std::vector<TextRef> tags;
    for (const Text& tag : p.tags)
      tags.push_back(pool.keep(tag));
    m.tags = pool.keepList<TextRef>(tags);
    m.tags_string = pool.keep(p.tags_string);
    m.version = pool.keep(p.version);
    m.state = pool.keep(p.state);
    m.url = pool.keep(p.url);
  }
  return repository;
}

}  // namespace tests
}  // namespace repository
