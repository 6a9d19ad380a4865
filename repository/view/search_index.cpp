#include "repository/view/search_index.h"

#include <algorithm>

namespace repository {

WordMatcher::WordMatcher(Text word) : word_(std::move(word)), border_(word_.size(), 0) {
  for (std::size_t q = 1, k = 0; q < word_.size(); ++q) {
    while (k > 0 && word_[q] != word_[k])
      k = border_[k - 1];
    if (word_[q] == word_[k]) ++k;
    border_[q] = k;
  }
}

bool WordMatcher::occursIn(const char16_t* begin, const char16_t* end) const {
  const std::size_t n = word_.size();
  if (static_cast<std::size_t>(end - begin) < n) return false;
  const char16_t first = word_[0];
  const char16_t* const lastStart = end - n;
  std::size_t q = 0;  // units of the word matched so far
  for (const char16_t* p = begin; p != end;) {
    if (q == 0) {
      // Most of the time nothing is matched: a plain scan for the first unit is the fast path.
      while (p <= lastStart && *p != first)
        ++p;
      if (p > lastStart) return false;
      ++p;
      q = 1;
    } else {
      const char16_t c = *p++;
      while (q > 0 && word_[q] != c)
        q = border_[q - 1];
      if (word_[q] == c) ++q;
    }
    if (q == n) return true;
  }
  return false;
}

SearchQuery::SearchQuery(TextView text) {
  std::vector<Text> words;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t stop = text.find(u' ', start);
    if (stop == TextView::npos) stop = text.size();
    if (stop > start) {
      Text word(text.substr(start, stop - start));
      for (char16_t& c : word)
        c = toLower(c);
      words.push_back(std::move(word));
    }
    start = stop + 1;
  }
  std::sort(words.begin(), words.end(), [](const Text& a, const Text& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  words.erase(std::unique(words.begin(), words.end()), words.end());
  words_.reserve(words.size());
  for (Text& word : words)
    words_.emplace_back(std::move(word));
}

void SearchIndex::update(const ModRepositories& map) {
  if (generation_ == map.generation()) return;
  items_.clear();
  firstField_.clear();
  fieldStart_.clear();
  text_.clear();
  map.forEach([&](const Text&, const repo_mods& repository) {
    for (const mod& item : repository.mods)
      add(item);
  });
  firstField_.push_back(fieldStart_.size());
  fieldStart_.push_back(text_.size());
  items_.shrink_to_fit();
  firstField_.shrink_to_fit();
  fieldStart_.shrink_to_fit();
  text_.shrink_to_fit();
  generation_ = map.generation();
}

void SearchIndex::add(const mod& item) {
  items_.push_back(&item);
  firstField_.push_back(fieldStart_.size());
  addField(item.author_name);
  addField(item.name);
  for (const Text& tag : item.tags)
    addField(tag);
}

// An empty field contains no word, and every word searched for is non-empty.
void SearchIndex::addField(const Text& field) {
  if (field.empty()) return;
  fieldStart_.push_back(text_.size());
  for (const char16_t c : field)
    text_.push_back(toLower(c));
}

bool SearchIndex::matches(std::size_t i, const SearchQuery& query) const {
  const char16_t* const text = text_.data();
  for (const WordMatcher& word : query.words()) {
    bool found = false;
    for (std::size_t f = firstField_[i]; !found && f < firstField_[i + 1]; ++f)
      found = word.occursIn(text + fieldStart_[f], text + fieldStart_[f + 1]);
    if (!found) return false;
  }
  return true;
}

}  // namespace repository
