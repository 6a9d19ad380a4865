#pragma once
// Helpers for tests that make or look at records: mods written with texts of their own and put
// into a repo_mods record (whose pool then holds their texts), the texts of a pooled list as
// plain texts, and readable failure messages for pooled texts.

#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "repository/catalogue/record_schema.h"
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

// Every field of a record, of the records it holds and of the elements of its lists, named as the
// schema of the binding names them, one record per line, so that two records can be compared
// whole and a difference shows where it is. The schema drives it: a field added to a record is
// described (and compared) without a word here, and one of a kind not met before does not build.
inline void describeValue(std::string& out, std::int32_t value) {
  out += std::to_string(value);
}
inline void describeValue(std::string& out, const Text& value) {
  out += toUtf8(value);
}
inline void describeValue(std::string& out, TextRef value) {
  out += toUtf8(value.text());
}
inline void describeValue(std::string& out, const Address& value) {
  out += toUtf8(value.text());
}
inline void describeValue(std::string& out, const TagList& value) {
  for (const TextRef tag : value)
    out += "[" + toUtf8(tag.text()) + "]";
}
template <class Record>
void describeRecord(std::string& out, const Record& record);
template <class Record>
requires requires {
  binding::Schema<Record>::fields;
}
void describeValue(std::string& out, const Record& record) {
  out += "{";
  describeRecord(out, record);
  out += "}";
}
template <class List>
requires requires(const List& list) {
  binding::Schema<std::decay_t<decltype(*list.begin())>>::fields;
}
void describeValue(std::string& out, const List& list) {
  for (const auto& element : list) {
    out += "\n  ";
    describeRecord(out, element);
  }
}
template <class Record>
void describeRecord(std::string& out, const Record& record) {
  std::apply(
      [&](const auto&... field) {
        ((out += toUtf8(Text(field.name)) + "=", describeValue(out, record.*(field.member)),
          out += " "),
         ...);
      },
      binding::Schema<Record>::fields);
}

inline std::string describe(const repo_mods& r) {
  std::string out;
  describeRecord(out, r);
  return out;
}

// A mod as a test writes it down: every field of `mod` but the files, with texts of its own.
// (A field added to mod fails the count below until it has its place here and in repositoryOf.)
struct PlainMod {
  static constexpr std::size_t kFields = 15;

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

static_assert(PlainMod::kFields == binding::kFieldCount<mod> - 1,
              "PlainMod and repositoryOf take every field of mod but its files");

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
