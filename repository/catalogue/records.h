#pragma once
// The records that the repository documents and the column file are read into. Plain data:
// nested records are held by value, and a value-initialised record is in its empty state. Field
// names are the JSON member names; fields stand in declared order.
//
// The small records own their texts. A catalogue holds a great many mods, so `mod` and `files`
// do not: their texts and lists are views into the pool of the `repo_mods` record that holds
// them, which owns them all and frees them at once. A mod is thus plain bytes, and the mods of a
// document grow in one array without being copied. A mod stays valid as long as its `repo_mods`.

#include <cstdint>
#include <vector>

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

// One downloadable file of a mod.
struct files {
  std::int32_t file_id = 0;
  TextRef filename;
  std::int32_t downloads = 0;
  TextRef url;
};

// One mod.
struct mod {
  std::int32_t mod_id = 0;
  TextRef name;
  std::int32_t author_id = 0;
  TextRef author_name;
  TextRef thumbnail;
  std::int32_t views = 0;
  std::int32_t downloads = 0;
  std::int32_t likes = 0;
  std::int32_t created = 0;
  std::int32_t changed = 0;
  ListRef<TextRef> tags;
  TextRef tags_string;
  TextRef version;
  TextRef state;
  TextRef url;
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
