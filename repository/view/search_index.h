#pragma once
// The search index of the mod list: the loaded mods in listing order, and their lower-cased
// author names, names and tags in one buffer, made at the first search for a word after a load
// (not per keystroke, and not for a list of every mod); and the word matching over it, linear in
// the indexed text for each word whatever the words hold.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "repository/catalogue/mod_repositories.h"
#include "repository/catalogue/records.h"
#include "repository/platform/text.h"

namespace repository {

// Index of the first `unit` in text[pos, end), or `end`.
std::size_t findUnit(const char16_t* text, std::size_t pos, std::size_t end, char16_t unit);

// One lower-cased, non-empty word with its border table, so that a field is searched in one
// pass with no going back (Knuth-Morris-Pratt), skipping quickly to the word's first unit.
class WordMatcher {
 public:
  explicit WordMatcher(Text word);

  const Text& word() const { return word_; }
  bool occursIn(const char16_t* begin, const char16_t* end) const;

 private:
  Text word_;
  // border_[q]: length of the longest proper prefix of word_[0, q] that is also its suffix.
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
  // Mod i owns the fields [firstField_[i], firstField_[i + 1]); field f is the text
  // [fieldStart_[f], fieldStart_[f + 1]). Both end with a sentinel.
  std::vector<std::size_t> firstField_;
  std::vector<std::size_t> fieldStart_;
  Text text_;
  bool textMade_ = false;
};

}  // namespace repository
