#include "repository/view/search_index.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace repository {

WordMatcher::WordMatcher(TextView word) : bytes_(toUtf8PerUnit(word)), border_(bytes_.size(), 0) {
  for (std::size_t q = 1, k = 0; q < bytes_.size(); ++q) {
    while (k > 0 && bytes_[q] != bytes_[k])
      k = border_[k - 1];
    if (bytes_[q] == bytes_[k]) ++k;
    border_[q] = k;
  }
}

bool WordMatcher::occursIn(const char* begin, const char* end) const {
  const std::size_t n = bytes_.size();
  const std::size_t size = static_cast<std::size_t>(end - begin);
  if (size < n) return false;
  const std::size_t starts = size - n + 1;  // positions at which a match can begin
  std::size_t q = 0;                        // bytes of the word matched so far
  for (std::size_t p = 0; p < size;) {
    if (q == 0) {
      // Most of the time nothing is matched: the scan for the first byte is the fast path.
      const void* first = std::memchr(begin + p, bytes_[0], starts - p);
      if (!first) return false;
      p = static_cast<std::size_t>(static_cast<const char*>(first) - begin) + 1;
      q = 1;
    } else {
      const char c = begin[p++];
      while (q > 0 && bytes_[q] != c)
        q = border_[q - 1];
      if (bytes_[q] == c) ++q;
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
  for (const TextRef tag : item.tags)
    if (!tag.empty()) f(tag);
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
  itemStart_.clear();
  text_.clear();
  textMade_ = false;
  generation_ = map.generation();
}

namespace {

// Ends every field in the index. No unit's encoding holds this byte, so no word does, and a
// match never runs from one field into the next.
constexpr char kFieldEnd = '\xFF';

// Writes the lower-cased units of `field` at `out`, a unit at a time; returns the end.
template <class Units>
char* writeLowerCase(Units field, const char16_t* lower, char* out) {
  for (const char16_t c : field) {
    const char16_t l = lower[c];
    if (l < 0x80) {
      *out++ = static_cast<char>(l);
    } else if (l < 0x800) {
      *out++ = static_cast<char>(0xC0 | (l >> 6));
      *out++ = static_cast<char>(0x80 | (l & 0x3F));
    } else {
      *out++ = static_cast<char>(0xE0 | (l >> 12));
      *out++ = static_cast<char>(0x80 | ((l >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (l & 0x3F));
    }
  }
  return out;
}

}  // namespace

void SearchIndex::makeText() {
  // Counted first: a unit takes a byte, so text of ASCII is allocated once at its final size,
  // and the few units that take more make it grow now and then.
  std::size_t bytes = 0;
  for (const mod* item : items_)
    forEachSearchField(*item, [&](TextRef field) { bytes += field.size() + 1; });
  itemStart_.resize(items_.size() + 1);
  text_.resize(bytes);
  const char16_t* const lower = lowerCaseTable();
  std::size_t end = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    itemStart_[i] = end;
    forEachSearchField(*items_[i], [&](TextRef field) {
      const std::size_t room = 3 * field.size() + 1;
      if (text_.size() - end < room) text_.resize(std::max(end + room, text_.size() * 9 / 8));
      char* const out =
          field.visit([&](auto units) { return writeLowerCase(units, lower, text_.data() + end); });
      *out = kFieldEnd;
      end = static_cast<std::size_t>(out + 1 - text_.data());
    });
  }
  itemStart_[items_.size()] = end;
  text_.resize(end);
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
// or `limit`; text must hold limit + n - 1 bytes. Testing both ends of the word rules out nearly
// every position without looking at the rest of it.
std::size_t findEnds(const char* text, std::size_t pos, std::size_t limit, char first, char last,
                     std::size_t n) {
#if defined(__SSE2__)
  const __m128i wantedFirst = _mm_set1_epi8(first);
  const __m128i wantedLast = _mm_set1_epi8(last);
  for (; pos + 16 <= limit; pos += 16) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos + n - 1));
    const int mask = _mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(starts, wantedFirst), _mm_cmpeq_epi8(ends, wantedLast)));
    if (mask != 0)
      return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (pos < limit && (text[pos] != first || text[pos + n - 1] != last))
    ++pos;
  return pos;
}

// Whether the `n` bytes at `a` and at `b` agree, read eight or four at a time with the last read
// ending at the end: a call to memcmp for each candidate would cost more than the comparison.
bool sameBytes(const char* a, const char* b, std::size_t n) {
  const auto same = [&](std::size_t at, auto word) {
    decltype(word) x, y;
    std::memcpy(&x, a + at, sizeof x);
    std::memcpy(&y, b + at, sizeof y);
    return x == y;
  };
  if (n >= 8) {
    for (std::size_t at = 0; at + 8 < n; at += 8)
      if (!same(at, std::uint64_t{})) return false;
    return same(n - 8, std::uint64_t{});
  }
  if (n >= 4) return same(0, std::uint32_t{}) && same(n - 4, std::uint32_t{});
  for (std::size_t at = 0; at < n; ++at)
    if (a[at] != b[at]) return false;
  return true;
}

}  // namespace

// One pass over the whole index for the first (longest) word. A position whose two ends match is
// checked in full; a mod that matched is left at once for the next.
void SearchIndex::selectByFirstWord(const WordMatcher& word, std::vector<std::size_t>& hits) const {
  const char* const text = text_.data();
  const char* const wanted = word.bytes().data();
  const std::size_t n = word.bytes().size();
  if (text_.size() < n) return;
  const std::size_t limit = text_.size() - n + 1;
  auto item = itemStart_.begin();
  for (std::size_t pos = findEnds(text, 0, limit, wanted[0], wanted[n - 1], n); pos < limit;
       pos = findEnds(text, pos, limit, wanted[0], wanted[n - 1], n)) {
    if (!sameBytes(wanted, text + pos, n)) {
      ++pos;
      continue;
    }
    // The mod that holds `pos`, found by steps that double from the last one: hits are near
    // each other, most often a few mods apart.
    std::size_t step = 1;
    while (step < static_cast<std::size_t>(itemStart_.end() - item) && item[step] <= pos)
      step *= 2;
    const auto bound =
        step < static_cast<std::size_t>(itemStart_.end() - item) ? item + step : itemStart_.end();
    item = std::upper_bound(item + step / 2, bound, pos) - 1;
    hits.push_back(static_cast<std::size_t>(item - itemStart_.begin()));
    pos = *++item;
  }
}

bool SearchIndex::contains(std::size_t i, const WordMatcher& word) const {
  return word.occursIn(text_.data() + itemStart_[i], text_.data() + itemStart_[i + 1]);
}

}  // namespace repository
