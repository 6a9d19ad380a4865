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
  if (!item.author_name.empty()) f(item.author_name.view());
  if (!item.name.empty()) f(item.name.view());
  for (const TextRef& tag : item.tags)
    if (!tag.empty()) f(tag.view());
}

}  // namespace

void SearchIndex::update(const ModRepositories& map) {
  if (generation_ == map.generation()) return;
  std::size_t items = 0;
  map.forEach([&](const Text&, const repo_mods& repository) { items += repository.mods.size(); });
  items_.clear();
  items_.reserve(items);
  map.forEach([&](const Text&, const repo_mods& repository) {
    for (const mod& item : repository.mods)
      items_.push_back(&item);
  });
  // Listing every mod needs no lower-cased text: it is made when the first word is looked for.
  firstField_.clear();
  fieldStart_.clear();
  text_.clear();
  textMade_ = false;
  generation_ = map.generation();
}

void SearchIndex::makeText() {
  // Counted first, so that each array is allocated once at its final size.
  std::size_t fields = 0, units = 0;
  for (const mod* item : items_)
    forEachSearchField(*item, [&](TextView field) {
      ++fields;
      units += field.size();
    });
  firstField_.resize(items_.size() + 1);
  fieldStart_.resize(fields + 1);
  text_.resize(units);
  const char16_t* const lower = lowerCaseTable();
  char16_t* out = text_.data();
  std::size_t field = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    firstField_[i] = field;
    forEachSearchField(*items_[i], [&](TextView text) {
      fieldStart_[field++] = static_cast<std::size_t>(out - text_.data());
      for (const char16_t c : text)
        *out++ = lower[c];
    });
  }
  firstField_[items_.size()] = field;
  fieldStart_[field] = units;
  textMade_ = true;
}

void SearchIndex::select(const SearchQuery& query, std::vector<std::size_t>& hits) {
  hits.clear();
  if (query.matchesAll()) {
    hits.resize(items_.size());
    std::iota(hits.begin(), hits.end(), std::size_t{0});
    return;
  }
  if (!textMade_) makeText();
  const auto& words = query.words();
  selectByFirstWord(words.front(), hits);
  for (std::size_t w = 1; w < words.size() && !hits.empty(); ++w)
    std::erase_if(hits, [&](std::size_t i) { return !contains(i, words[w]); });
}

namespace {

// The next position p in [pos, limit) at which text[p] is `first` and text[p + n - 1] is `last`,
// or `limit`; text must hold limit + n - 1 units. Testing both ends of the word rules out nearly
// every position without looking at the rest of it.
std::size_t findEnds(const char16_t* text, std::size_t pos, std::size_t limit, char16_t first,
                     char16_t last, std::size_t n) {
#if defined(__SSE2__)
  const __m128i wantedFirst = _mm_set1_epi16(static_cast<short>(first));
  const __m128i wantedLast = _mm_set1_epi16(static_cast<short>(last));
  for (; pos + 8 <= limit; pos += 8) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos + n - 1));
    const int mask = _mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi16(starts, wantedFirst), _mm_cmpeq_epi16(ends, wantedLast)));
    if (mask != 0)
      return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)) / 2);
  }
#endif
  while (pos < limit && (text[pos] != first || text[pos + n - 1] != last))
    ++pos;
  return pos;
}

}  // namespace

// One pass over the whole index for the first (longest) word. A position whose two ends match is
// checked in full and must lie within one field; a mod that matched is left at once for the next.
void SearchIndex::selectByFirstWord(const WordMatcher& word, std::vector<std::size_t>& hits) const {
  const char16_t* const text = text_.data();
  const char16_t* const wanted = word.word().data();
  const std::size_t n = word.word().size();
  if (text_.size() < n) return;
  const std::size_t limit = text_.size() - n + 1;
  std::size_t field = 0;
  std::size_t item = 0;
  for (std::size_t pos = findEnds(text, 0, limit, wanted[0], wanted[n - 1], n); pos < limit;
       pos = findEnds(text, pos, limit, wanted[0], wanted[n - 1], n)) {
    while (fieldStart_[field + 1] <= pos)
      ++field;
    if (pos + n > fieldStart_[field + 1] || !std::equal(wanted + 1, wanted + n, text + pos + 1)) {
      ++pos;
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
