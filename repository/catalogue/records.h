#pragma once
// The records that the repository documents and the column file are read into. Plain data: each
// owns its texts and lists, nested records are held by value, and a value-initialised record is
// in its empty state. Field names are the JSON member names; fields stand in declared order.

#include <cstdint>
#include <vector>

#include "repository/platform/text.h"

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
  Text filename;
  std::int32_t downloads = 0;
  Text url;
};

// One mod.
struct mod {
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
  std::vector< ::repository::files> files;
};

// The mods repository document.
struct repo_mods {
  ::repository::repo_info repo_info;
  Text mod_base_url;
  Text file_base_url;
  Text thumbnail_base_url;
  std::vector<mod> mods;
};

// One configured column of the mod list.
struct column {
  Text name;
  std::int32_t width = 0;
};

}  // namespace repository
