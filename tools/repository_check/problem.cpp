/*
 * Keeps the problems a check finds, cheaply even by the million, and turns document values and
 * member paths into report text. Each add counts the problem by severity and stops keeping past
 * kMaxKept. It then copies the problem's location and message into the list's own blocks through
 * keep and room, and pushes a Finding of views into those blocks. The blocks never move, and they
 * travel with the list when it is moved or merged, so the views stay valid. sort then groups the
 * findings for the reports.
 */
#include "tools/repository_check/problem.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace repository::check {

namespace {

// Indexed by a Code's value, so each entry must stand at the place of its Code as declared.
constexpr std::array<CodeInfo, 24> kCodes = {{
    {"download-failed", Severity::Error, "cannot be downloaded"},
    {"syntax-error", Severity::Error, "does not parse as JSON"},
    {"not-read", Severity::Error, "cannot be read by the client"},
    {"root-not-object", Severity::Error, "is not a JSON object, so the client rejects it"},
    {"missing-name", Severity::Error, "names no repository, so the client skips the repository"},
    {"not-decrypted", Severity::Error, "does not decrypt to JSON with the key"},
    {"encrypted-not-marked", Severity::Error,
     "is encrypted, but the main document does not mark it \"aes\""},
    {"marked-but-plain", Severity::Error, "is marked \"aes\", but served as plain JSON"},
    {"url-not-fetched", Severity::Error, "is an address the client does not fetch"},
    {"page-not-opened", Severity::Error,
     "is no http:// or https:// address, so a double click opens nothing"},
    {"not-a-picture", Severity::Error, "is not a picture the client can show"},
    {"picture-too-large", Severity::Error, "is a picture larger than the client shows"},
    {"wrong-kind", Severity::Warning,
     "holds a value of a kind the client cannot read there, so it reads as empty or 0"},
    {"unknown-member", Severity::Warning, "is not a member the client knows, so it is ignored"},
    {"empty-field", Severity::Warning, "is empty, so the list shows an empty cell"},
    {"duplicate-mod-id", Severity::Warning, "is the mod_id of another mod too"},
    {"changed-in-future", Severity::Warning,
     "lies in the future, so the client lists the mod before the others"},
    {"age-not-positive", Severity::Warning,
     "is 0 or less, so the client fetches the document at every start"},
    {"identity-differs", Severity::Warning, "differs from the main document's repository"},
    {"cell-too-long", Severity::Warning, "is longer than a list cell shows"},
    {"line-feed-in-cell", Severity::Warning,
     "holds a line feed, so the list shows the rest in the next column"},
    {"enc-not-aes", Severity::Warning,
     "is not \"aes\", so the client reads the mods document as plain JSON"},
    {"no-mods-document", Severity::Warning,
     "names no mods document, so the client lists no mods of this repository"},
    {"no-thumbnail", Severity::Warning, "names no thumbnail of its own"},
}};

}  // namespace

const CodeInfo& codeInfo(Code code) {
  return kCodes[static_cast<std::size_t>(code)];
}

std::string_view severityName(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}

std::string_view documentName(Document document) {
  switch (document) {
    case Document::Main:
      return "main";
    case Document::Mods:
      return "mods";
    case Document::Locale:
      return "locale";
    case Document::Thumbnail:
      return "thumbnail";
  }
  return "main";
}

Problem makeProblem(Code code, Document document, std::string location, std::string message,
                    std::int64_t mod) {
  Problem problem;
  problem.code = code;
  problem.document = document;
  problem.location = std::move(location);
  problem.message = std::move(message);
  problem.mod = mod;
  return problem;
}

bool Problems::count(Severity severity) {
  ++(severity == Severity::Error ? errors_ : warnings_);
  // Counted whether or not kept: with a million findings kept, one more raises its severity's
  // count and notKept_, and nothing else.
  if (list_.size() < kMaxKept) return true;
  ++notKept_;
  return false;
}

char* Problems::room(std::size_t size) {
  // A text that does not fit starts a new block; what was left of the old one stays unused.
  if (size > left_) {
    // Blocks are 256 KiB, or as large as one longer text. They are not freed or moved while the
    // list lives, so every view into them stays valid.
    constexpr std::size_t kBlock = 256 << 10;
    const std::size_t block = std::max(kBlock, size);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(block));
    free_ = blocks_.back().get();
    left_ = block;
  }
  char* kept = free_;
  free_ += size;
  left_ -= size;
  return kept;
}

std::string_view Problems::keep(std::string_view text) {
  if (text.empty()) return {};
  char* kept = room(text.size());
  std::copy(text.begin(), text.end(), kept);
  return {kept, text.size()};
}

std::string_view Problems::keep(TextView text) {
  bool ascii = true;
  for (const char16_t unit : text)
    ascii &= unit < 0x80;
  // Any unit of 0x80 or above needs conversion to UTF-8; pure ASCII is narrowed unit by unit.
  if (!ascii) return keep(toValidUtf8(text));
  if (text.empty()) return {};
  char* kept = room(text.size());
  std::copy(text.begin(), text.end(), kept);  // ASCII, one byte a unit
  return {kept, text.size()};
}

void Problems::push(Code code, Document document, std::string_view location,
                    std::string_view message, std::int64_t mod) {
  // Only the immediately previous message is compared, so equal messages share one copy only when
  // they come in a row.
  if (message != lastMessage_) lastMessage_ = keep(message);
  Finding finding;
  finding.location = location;
  finding.message = lastMessage_;
  // Finding holds the mod in 32 bits: anything below -1 becomes -1, and anything above INT32_MAX
  // becomes INT32_MAX.
  finding.mod = static_cast<std::int32_t>(std::clamp<std::int64_t>(mod, -1, INT32_MAX));
  finding.code = code;
  finding.document = document;
  list_.push_back(finding);
}

void Problems::add(Code code, Document document, std::string_view location,
                   std::string_view message, std::int64_t mod) {
  // The location is copied only once the problem is known to be kept.
  if (!count(codeInfo(code).severity)) return;
  push(code, document, keep(location), message, mod);
}

void Problems::add(Code code, Document document, TextView location, std::string_view message,
                   std::int64_t mod) {
  if (!count(codeInfo(code).severity)) return;
  push(code, document, keep(location), message, mod);
}

void Problems::add(const Problem& problem) {
  const std::size_t before = list_.size();
  add(problem.code, problem.document, problem.location, problem.message, problem.mod);
  // An unchanged size means the problem was counted but not kept, so there is no Finding to give a
  // line and column.
  if (list_.size() == before) return;
  list_.back().line =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(problem.line, 0, INT32_MAX));
  list_.back().column =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(problem.column, 0, INT32_MAX));
}

void Problems::add(Problems&& other) {
  errors_ += other.errors_;
  warnings_ += other.warnings_;
  notKept_ += other.notKept_;
  // Findings past the cap are dropped and counted: with 999,990 kept and 25 coming in, 10 are
  // taken and 15 more are counted as not kept.
  const std::size_t room = kMaxKept - std::min(kMaxKept, list_.size());
  if (other.list_.size() > room) {
    notKept_ += other.list_.size() - room;
    other.list_.resize(room);
  }
  if (list_.empty()) {
    list_.swap(other.list_);
  } else {
    list_.insert(list_.end(), other.list_.begin(), other.list_.end());
  }
  // The findings refer into the other list's blocks, which come along.
  for (auto& block : other.blocks_)
    blocks_.push_back(std::move(block));
  // Leaves other as a fresh empty list, with no counts, blocks or remembered message.
  other = Problems();
}

void Problems::sort() {
  const auto before = [](const Finding& a, const Finding& b) {
    if (a.document != b.document) return a.document < b.document;
    // Findings with no mod (-1) come before the first mod of their document.
    return a.mod < b.mod;
  };
  // Found in order, as they mostly are, they stay where they are.
  if (!std::is_sorted(list_.begin(), list_.end(), before))
    std::stable_sort(list_.begin(), list_.end(), before);
}

std::string inQuotes(TextView value, std::size_t maxUnits) {
  const bool cut = value.size() > maxUnits;
  if (cut) {
    // Steps back one unit when the cut would end on a high surrogate, so no pair is split: with
    // maxUnits 80 and a high surrogate at index 79, 79 units are kept.
    std::size_t keep = maxUnits;
    if (keep > 0 && isHighSurrogate(value[keep - 1])) --keep;
    value = value.substr(0, keep);
  }
  Text shown;
  shown.reserve(value.size() + 2);
  shown += u'"';
  for (const char16_t unit : value) {
    if (unit == u'"' || unit == u'\\') {
      shown += u'\\';
      shown += unit;
    } else if (unit == u'\n') {
      shown += u"\\n";
    } else if (unit == u'\r') {
      shown += u"\\r";
    } else if (unit == u'\t') {
      shown += u"\\t";
    } else if (unit < 0x20 || unit == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
      shown += fromLatin1(escape);
    } else {
      shown += unit;
    }
  }
  if (cut) shown += u"\u2026";
  shown += u'"';
  return toValidUtf8(shown);
}

std::string locationPattern(std::string_view location) {
  std::string pattern;
  appendLocationPattern(pattern, location);
  return pattern;
}

void appendLocationPattern(std::string& pattern, std::string_view location) {
  pattern.reserve(pattern.size() + location.size());
  // Every run of digits between brackets becomes one *: at the [ of "mods[12]", i jumps to the
  // last digit, so the next step copies the ].
  for (std::size_t i = 0; i < location.size(); ++i) {
    pattern += location[i];
    if (location[i] != '[') continue;
    std::size_t end = i + 1;
    while (end < location.size() && location[end] >= '0' && location[end] <= '9')
      ++end;
    // Empty brackets, other text between them or a missing ] are copied unchanged: "a[]", "a[x]"
    // and "a[12" stay as they are.
    if (end > i + 1 && end < location.size() && location[end] == ']') {
      pattern += '*';
      i = end - 1;
    }
  }
}

namespace {

template <class Unit>
std::int64_t modOf(std::basic_string_view<Unit> path) {
  constexpr std::string_view kPrefix = "mods[";
  if (path.size() < kPrefix.size() || !std::equal(kPrefix.begin(), kPrefix.end(), path.begin()))
    return -1;
  std::int64_t mod = 0;
  std::size_t i = kPrefix.size();
  // Digits are read only while the value is below 2^40, so mod * 10 + 9 cannot overflow. Once the
  // value reaches that bound, a further digit stops the loop short of the ], which gives -1.
  for (; i < path.size() && path[i] >= '0' && path[i] <= '9' && mod < (std::int64_t{1} << 40); ++i)
    mod = mod * 10 + (path[i] - '0');
  // "mods[12].url" gives 12; "mods[].url", "mods[3" and "mods[x]" give -1.
  return i > kPrefix.size() && i < path.size() && path[i] == ']' ? mod : -1;
}

}  // namespace

std::int64_t modOfPath(std::string_view path) {
  return modOf(path);
}

std::int64_t modOfPath(TextView path) {
  return modOf(path);
}

std::string counted(std::size_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

}  // namespace repository::check
