#pragma once
// The search index of the mod list: the loaded mods in listing order, and their lower-cased
// author names, names and tags in one buffer, made at the first search for a word after a load
// (not per keystroke, and not for a list of every mod); and the word matching over it, linear in
// the indexed text for each word whatever the words hold.
//
// Indexed texts and words are held as UTF-8 with each code unit encoded on its own. Most of what
// is searched is ASCII, which takes one byte a unit instead of two, so a search reads half the
// memory and compares twice the units at a time. Matching bytes is matching units: a word's
// first byte is never the continuation of a unit, so it can only match where a unit begins, and
// from there the encodings of two unit sequences agree exactly when the sequences do.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "repository/catalogue/mod_repositories.h"
#include "repository/catalogue/records.h"
#include "repository/platform/text.h"

namespace repository {

// One lower-cased, non-empty word with its border table, so that a field is searched in one
// pass with no going back (Knuth-Morris-Pratt), skipping quickly to the word's first byte.
class WordMatcher {
 public:
  explicit WordMatcher(TextView word);

  // The word as the index holds texts.
  const std::string& bytes() const { return bytes_; }
  // Whether the word occurs in the indexed text [begin, end).
  bool occursIn(const char* begin, const char* end) const;

 private:
  std::string bytes_;
  // border_[q]: length of the longest proper prefix of bytes_[0, q] that is also its suffix.
  std::vector<std::size_t> border_;
};

// A search text as a set of words: split at U+0020 only, every code unit mapped to lower case on
// its own. Empty words match every mod and are dropped, as are repeated ones; the longest words
// come first since they rule out the most mods.
class SearchQuery {
 public:
  explicit SearchQuery(TextView text);

  // True when every mod matches: no word, or only empty ones.
  bool matchesAll() const { return words_.empty(); }
  const std::vector<WordMatcher>& words() const { return words_; }

 private:
  std::vector<WordMatcher> words_;
};

class SearchIndex {
 public:
  // Rebuilds the index when `map` has changed since it was built.
  void update(const ModRepositories& map);

  std::size_t size() const { return items_.size(); }
  const mod& item(std::size_t i) const { return *items_[i]; }

  // Replaces `hits` with the positions of the mods in whose author name, name or tags every word
  // of `query` occurs, in listing order.
  void select(const SearchQuery& query, std::vector<std::size_t>& hits);

 private:
  void selectByFirstWord(const WordMatcher& word, std::vector<std::size_t>& hits) const;
  bool contains(std::size_t i, const WordMatcher& word) const;
  // The lower-cased fields of every mod, made at the first search for a word.
  void makeText();

  std::optional<std::uint64_t> generation_;
  std::vector<const mod*> items_;
  // The fields of mod i, each ended by a byte that no text holds, are the text
  // [itemStart_[i], itemStart_[i + 1]); the last entry is the text's end.
  std::vector<std::size_t> itemStart_;
  std::string text_;
  bool textMade_ = false;
};

}  // namespace repository
