#include "tools/repository_check/wording.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

namespace repository::check {

namespace {

void appendEscape(std::string& out, std::uint32_t character) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(character));
  out += escape;
}

void appendPath(std::string& out, std::int64_t mod, std::span<const Step> member, bool pattern) {
  bool first = true;
  const auto position = [&](std::uint64_t index) {
    out += '[';
    out += pattern ? std::string("*") : std::to_string(index);
    out += ']';
    first = false;
  };
  if (mod >= 0) {
    out += "mods";
    position(static_cast<std::uint64_t>(mod));
  }
  for (const Step& step : member) {
    if (step.isIndex) {
      position(step.index);
      continue;
    }
    if (!first) out += '.';
    out += step.name;
    first = false;
  }
}

std::string locationOf(std::int64_t mod, std::span<const Step> member, std::int64_t line,
                       std::int64_t column) {
  if (line > 0) return "line " + std::to_string(line) + ", column " + std::to_string(column);
  std::string out;
  appendPath(out, mod, member, false);
  return out;
}

}  // namespace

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
      std::string escape;
      appendEscape(escape, unit);
      shown += fromLatin1(escape);
    } else {
      shown += unit;
    }
  }
  if (cut) shown += u"\u2026";
  shown += u'"';
  return toValidUtf8(shown);
}

std::string location(const Finding& problem) {
  return locationOf(problem.mod, problem.member, problem.line, problem.column);
}

std::string location(const Problem& problem) {
  std::vector<Step> member;
  for (const std::string& name : problem.member)
    member.push_back({name, 0, false});
  return locationOf(problem.mod, member, problem.line, problem.column);
}

void appendLocationPattern(std::string& pattern, const Finding& problem) {
  if (problem.line > 0)
    pattern += location(problem);
  else
    appendPath(pattern, problem.mod, problem.member, true);
}

bool samePattern(const Finding& a, const Finding& b) {
  if (a.line > 0 || b.line > 0) return a.line == b.line && a.column == b.column;
  return (a.mod >= 0) == (b.mod >= 0) &&
         std::equal(a.member.begin(), a.member.end(), b.member.begin(), b.member.end(),
                    [](const Step& x, const Step& y) {
                      return x.isIndex == y.isIndex && (x.isIndex || x.name == y.name);
                    });
}

std::string counted(std::size_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

}  // namespace repository::check
