#pragma once
// Helpers for tests that make or look at records: mods written with texts of their own and put
// into a repo_mods record (whose pool then holds their texts), the texts of a pooled list as
// plain texts, and readable failure messages for pooled texts.

#include <ostream>
#include <string>
#include <vector>

#include "repository/catalogue/records.h"

namespace repository {

inline std::vector<Text> texts(const TagList& list) {
  std::vector<Text> all;
  for (const TextRef text : list)
    all.push_back(text.text());
  return all;
}

// How GoogleTest prints a pooled text and an address: as UTF-8 in quotes.
inline void PrintTo(TextRef text, std::ostream* out) {
  *out << '"' << toUtf8(text.text()) << '"';
}
inline void PrintTo(const Address& address, std::ostream* out) {
  *out << '"' << toUtf8(address.text()) << '"';
}

namespace tests {

// Every field of a mods record and of its mods, one per line, so that two records can be
// compared whole and a difference shows where it is.
inline std::string describe(const repo_mods& r) {
  std::string out = "repo_info " + toUtf8(r.repo_info.name) + "|" + toUtf8(r.repo_info.guid) + "|" +
                    toUtf8(r.repo_info.description) + "|" + toUtf8(r.repo_info.maintainer) + "|" +
                    toUtf8(r.repo_info.url) + "|" + toUtf8(r.repo_info.info_url) + "|" +
                    std::to_string(r.repo_info.changed) + "\nbases " + toUtf8(r.mod_base_url) +
                    "|" + toUtf8(r.file_base_url) + "|" + toUtf8(r.thumbnail_base_url) + "\n";
  for (const mod& m : r.mods) {
    out += "mod " + std::to_string(m.mod_id) + "|" + toUtf8(m.name.text()) + "|" +
           std::to_string(m.author_id) + "|" + toUtf8(m.author_name.text()) + "|" +
           toUtf8(m.thumbnail.text()) + "|" + std::to_string(m.views) + "|" +
           std::to_string(m.downloads) + "|" + std::to_string(m.likes) + "|" +
           std::to_string(m.created) + "|" + std::to_string(m.changed) + "|tags";
    for (const TextRef tag : m.tags)
      out += "[" + toUtf8(tag.text()) + "]";
    out += "|" + toUtf8(m.tags_string.text()) + "|" + toUtf8(m.version.text()) + "|" +
           toUtf8(m.state.text()) + "|" + toUtf8(m.url.text()) + "\n";
    for (const files& f : m.files)
      out += "  file " + std::to_string(f.file_id) + "|" + toUtf8(f.filename.text()) + "|" +
             std::to_string(f.downloads) + "|" + toUtf8(f.url.text()) + "\n";
  }
  return out;
}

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
    m.thumbnail = Address(nullptr, pool.keep(p.thumbnail));
    m.views = p.views;
    m.downloads = p.downloads;
    m.likes = p.likes;
    m.created = p.created;
    m.changed = p.changed;
    m.tags = TagList::of(p.tags, pool);
    m.tags_string = pool.keep(p.tags_string);
    m.version = pool.keep(p.version);
    m.state = pool.keep(p.state);
    m.url = Address(nullptr, pool.keep(p.url));
  }
  return repository;
}

}  // namespace tests
}  // namespace repository
