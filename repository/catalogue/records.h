#pragma once
// The records that the repository documents and the column file are read into. Plain data:
// nested records are held by value, and a value-initialised record is in its empty state. Field
// names are the JSON member names; fields stand in declared order.
//
// The small records own their texts. A catalogue holds a great many mods, so `mod` and `files`
// do not: their texts and lists are views into the pool of the `repo_mods` record that holds
// them, which owns them all and frees them at once. A mod is thus plain bytes, and the mods of a
// document grow in one array without being copied. A mod stays valid as long as its `repo_mods`.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "repository/catalogue/tag_list.h"
#include "repository/platform/growing_array.h"
#include "repository/platform/text.h"
#include "repository/platform/text_pool.h"

namespace repository {

// Identity of a repository, as carried by the main and the mods documents.
struct repo_info {
  Text name;
  Text guid;
  Text description;
  Text maintainer;
  Text url;
  Text info_url;
  std::int32_t changed = 0;
};

// Reference from the main document to a sub-document (mods or locale).
struct repo_link {
  Text url;
  std::int32_t changed = 0;
  std::int32_t age = 0;
  Text enc;
};

// The main repository document.
struct repo_main {
  ::repository::repo_info repository;
  repo_link locale;
  repo_link mods;
};

// An address of a mod, of its thumbnail or of one of its files, as the catalogue keeps it: the
// base address that the mods document gives, followed by the address that the mod states. The
// two are kept apart, so that the base is held once per document rather than once per address;
// the address is their concatenation. The base is a pooled text of the document, which a base
// given later in the same document replaces for every address at once.
class Address {
 public:
  constexpr Address() = default;
  // An address with no base, from a string literal (consteval, as TextRef's).
  template <std::size_t N>
  consteval Address(const char16_t (&literal)[N]) : rest_(literal) {}
  // `base` (which may be null) and `rest` must live as long as the address.
  constexpr Address(const TextRef* base, TextRef rest) : base_(base), rest_(rest) {}

  TextRef base() const { return base_ ? *base_ : TextRef(); }
  TextRef rest() const { return rest_; }
  bool hasBase() const { return base_ != nullptr; }
  std::size_t size() const { return base().size() + rest_.size(); }
  bool empty() const { return size() == 0; }

  // The whole address.
  Text text() const {
    Text whole(size(), u'\0');
    write(whole.data());
    return whole;
  }
  // Writes the whole address at `out`, which has room for size() units; returns its end.
  char16_t* write(char16_t* out) const { return rest_.write(base().write(out)); }

  friend bool operator==(const Address& a, TextView b) {
    const TextRef head = a.base();
    return b.size() == a.size() && head == b.substr(0, head.size()) &&
           a.rest() == b.substr(head.size());
  }

 private:
  const TextRef* base_ = nullptr;
  TextRef rest_;
};

// One downloadable file of a mod.
struct files {
  std::int32_t file_id = 0;
  TextRef filename;
  std::int32_t downloads = 0;
  Address url;
};

// One mod.
struct mod {
  std::int32_t mod_id = 0;
  TextRef name;
  std::int32_t author_id = 0;
  TextRef author_name;
  Address thumbnail;
  std::int32_t views = 0;
  std::int32_t downloads = 0;
  std::int32_t likes = 0;
  std::int32_t created = 0;
  std::int32_t changed = 0;
  TagList tags;
  TextRef tags_string;
  TextRef version;
  TextRef state;
  Address url;
  ListRef< ::repository::files> files;
};

using ModList = GrowingArray<mod>;

// The mods repository document.
struct repo_mods {
  ::repository::repo_info repo_info;
  Text mod_base_url;
  Text file_base_url;
  Text thumbnail_base_url;
  ModList mods;
  // Where the texts and lists of `mods` live. Not a member of the document.
  TextPool pool;
};

// One configured column of the mod list.
struct column {
  Text name;
  std::int32_t width = 0;
};

}  // namespace repository
