#include "tools/repository_check/problem.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace repository::check {

namespace {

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

void Problems::add(Problem problem) {
  if (problem.severity() == Severity::Error)
    ++errors_;
  else
    ++warnings_;
  if (list_.size() >= kMaxKept) {
    ++notKept_;
    return;
  }
  list_.push_back(std::move(problem));
}

void Problems::add(std::vector<Problem>& problems) {
  for (Problem& problem : problems)
    add(std::move(problem));
  problems.clear();
}

void Problems::sort() {
  std::stable_sort(list_.begin(), list_.end(), [](const Problem& a, const Problem& b) {
    if (a.document != b.document) return a.document < b.document;
    return a.mod < b.mod;
  });
}

std::string inQuotes(TextView value, std::size_t maxUnits) {
  const bool cut = value.size() > maxUnits;
  if (cut) {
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
  pattern.reserve(location.size());
  for (std::size_t i = 0; i < location.size(); ++i) {
    pattern += location[i];
    if (location[i] != '[') continue;
    std::size_t end = i + 1;
    while (end < location.size() && location[end] >= '0' && location[end] <= '9')
      ++end;
    if (end > i + 1 && end < location.size() && location[end] == ']') {
      pattern += '*';
      i = end - 1;
    }
  }
  return pattern;
}

std::int64_t modOfPath(std::string_view path) {
  constexpr std::string_view kPrefix = "mods[";
  if (path.substr(0, kPrefix.size()) != kPrefix) return -1;
  std::int64_t mod = 0;
  std::size_t i = kPrefix.size();
  for (; i < path.size() && path[i] >= '0' && path[i] <= '9' && mod < (std::int64_t{1} << 40); ++i)
    mod = mod * 10 + (path[i] - '0');
  return i > kPrefix.size() && i < path.size() && path[i] == ']' ? mod : -1;
}

std::string counted(std::size_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

}  // namespace repository::check
