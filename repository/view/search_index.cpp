#include "repository/view/search_index.h"

#include <algorithm>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace repository {

std::size_t findUnit(const char16_t* text, std::size_t pos, std::size_t end, char16_t unit) {
#if defined(__SSE2__)
  // Eight units at a time: the scan for a word's first unit is most of the work of a search.
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
  for (; pos + 8 <= end; pos += 8) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, wanted));
    if (mask != 0)
      return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)) / 2);
  }
#endif
  while (pos < end && text[pos] != unit)
    ++pos;
  return pos;
}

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
  const std::size_t size = static_cast<std::size_t>(end - begin);
  if (size < n) return false;
  const std::size_t starts = size - n + 1;  // positions at which a match can begin
  std::size_t q = 0;                        // units of the word matched so far
  for (std::size_t p = 0; p < size;) {
    if (q == 0) {
      // Most of the time nothing is matched: the scan for the first unit is the fast path.
      p = findUnit(begin, p, starts, word_[0]);
      if (p >= starts) return false;
      ++p;
      q = 1;
    } else {
      const char16_t c = begin[p++];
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

namespace {

// The fields that the search looks through; empty ones contain no word and are left out.
template <class F>
void forEachSearchField(const mod& item, F&& f) {
  if (!item.author_name.empty()) f(item.author_name);
  if (!item.name.empty()) f(item.name);
  for (const Text& tag : item.tags)
    if (!tag.empty()) f(tag);
}

}  // namespace

void SearchIndex::update(const ModRepositories& map) {
  if (generation_ == map.generation()) return;
  // Counted first, so that each array is allocated once at its final size.
  std::size_t items = 0, fields = 0, units = 0;
  map.forEach([&](const Text&, const repo_mods& repository) {
    items += repository.mods.size();
    for (const mod& item : repository.mods)
      forEachSearchField(item, [&](const Text& field) {
        ++fields;
        units += field.size();
      });
  });
  items_.clear();
  firstField_.clear();
  fieldStart_.clear();
  text_.clear();
  items_.reserve(items);
  firstField_.reserve(items + 1);
  fieldStart_.reserve(fields + 1);
  text_.reserve(units);
  map.forEach([&](const Text&, const repo_mods& repository) {
    for (const mod& item : repository.mods) {
      items_.push_back(&item);
      firstField_.push_back(fieldStart_.size());
      forEachSearchField(item, [&](const Text& field) {
        fieldStart_.push_back(text_.size());
        const std::size_t at = text_.size();
        text_.resize(at + field.size());
        std::transform(field.begin(), field.end(), text_.begin() + static_cast<std::ptrdiff_t>(at),
                       toLower);
      });
    }
  });
  firstField_.push_back(fieldStart_.size());
  fieldStart_.push_back(text_.size());
  generation_ = map.generation();
}

void SearchIndex::select(const SearchQuery& query, std::vector<std::size_t>& hits) const {
  hits.clear();
  if (query.matchesAll()) {
    hits.resize(items_.size());
    std::iota(hits.begin(), hits.end(), std::size_t{0});
    return;
  }
  const auto& words = query.words();
  selectByFirstWord(words.front(), hits);
  for (std::size_t w = 1; w < words.size() && !hits.empty(); ++w)
    std::erase_if(hits, [&](std::size_t i) { return !contains(i, words[w]); });
}

// One pass over the whole index: a quick scan for the word's first unit, and from there the rest
// of that field with the matcher. A mod that matched is left at once for the next one.
void SearchIndex::selectByFirstWord(const WordMatcher& word, std::vector<std::size_t>& hits) const {
  const char16_t* const text = text_.data();
  const std::size_t end = text_.size();
  const std::size_t n = word.word().size();
  const char16_t first = word.word().front();
  std::size_t field = 0;
  std::size_t item = 0;
  for (std::size_t pos = findUnit(text, 0, end, first); pos < end;
       pos = findUnit(text, pos, end, first)) {
    while (fieldStart_[field + 1] <= pos)
      ++field;
    const std::size_t fieldEnd = fieldStart_[field + 1];
    if (fieldEnd - pos < n || !word.occursIn(text + pos, text + fieldEnd)) {
      pos = fieldEnd;
      continue;
    }
    while (firstField_[item + 1] <= field)
      ++item;
    hits.push_back(item);
    pos = fieldStart_[firstField_[item + 1]];
  }
}

bool SearchIndex::contains(std::size_t i, const WordMatcher& word) const {
  const char16_t* const text = text_.data();
  for (std::size_t f = firstField_[i]; f < firstField_[i + 1]; ++f)
    if (word.occursIn(text + fieldStart_[f], text + fieldStart_[f + 1])) return true;
  return false;
}

}  // namespace repository
