/*
 * Formats document values, counts and problem locations for report sentences. inQuotes works on
 * UTF-16 code units, escaping quotes, backslashes and control characters, cutting long values, and
 * converting the result to UTF-8. appendWithoutControls works byte by byte on UTF-8. location and
 * appendLocationPattern print either a line and column or a member path built by appendPath.
 * samePattern compares two findings on the same terms that the pattern prints.
 */
#include "tools/repository_check/wording.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

namespace repository::check {

namespace {

// Whether a terminal would act on the character instead of showing it.
bool isControl(std::uint32_t character) {
  // C0 is below 0x20, then DEL at 0x7F and C1 from 0x80 to 0x9F; for example 0x85 counts and 0xA0
  // does not.
  return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

void appendEscape(std::string& out, std::uint32_t character) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(character));
  out += escape;
}

// The mod's position as "mods[12]", then each step: a name after a full stop, a position in
// brackets; with `pattern`, every position is "*".
void appendPath(std::string& out, std::int64_t mod, std::span<const Step> member, bool pattern) {
  bool first = true;
  // `first` stays true until something is written, so a name at the very start gets no full stop;
  // mod 12 with steps files, 0 and url gives "mods[12].files[0].url".
  const auto position = [&](std::uint64_t index) {
    out += '[';
    out += pattern ? std::string("*") : std::to_string(index);
    out += ']';
    first = false;
  };
  // A negative mod means the problem lies outside any mod, so the path starts with its first step,
  // as in "repository.name".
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
  // A line above zero wins: the text position replaces the member path entirely.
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
    // A cut right after a high surrogate would split a pair, so it moves back one unit; with
    // maxUnits 80 and a pair at units 79 and 80, 79 units are kept.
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
    } else if (isControl(unit)) {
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

void appendWithoutControls(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A byte below 0x80 is a whole character; bytes from 0x80 up belong to multibyte sequences and
    // pass unchanged, except C2 followed by 80 to 9F, whose second byte equals the C1 code point
    // and is escaped as it stands.
    if (byte < 0x80 && isControl(byte)) {
      appendEscape(out, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               isControl(static_cast<unsigned char>(text[i + 1]))) {
      // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
      appendEscape(out, static_cast<unsigned char>(text[++i]));
    } else {
      out += text[i];
    }
  }
}

std::string withoutControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendWithoutControls(out, text);
  return out;
}

std::string location(const Finding& problem) {
  return locationOf(problem.mod, problem.member, problem.line, problem.column);
}

std::string location(const Problem& problem) {
  // A Problem holds names only, so each becomes a name step and the path gets no bracketed
  // positions.
  std::vector<Step> member;
  for (const std::string& name : problem.member)
    member.push_back({name, 0, false});
  return locationOf(problem.mod, member, problem.line, problem.column);
}

void appendLocationPattern(std::string& pattern, const Finding& problem) {
  // A text position is not repeated across mods, so the pattern keeps the exact line and column.
  if (problem.line > 0)
    pattern += location(problem);
  else
    appendPath(pattern, problem.mod, problem.member, true);
}

bool samePattern(const Finding& a, const Finding& b) {
  // If either has a line, both need the same line and column; a path never matches a text
  // position, since the other line is then zero or below.
  if (a.line > 0 || b.line > 0) return a.line == b.line && a.column == b.column;
  // Both must be inside a mod or both outside, with as many steps, each a position where the other
  // has any position, or the same name; mods[1].files[0].url matches mods[7].files[3].url.
  return (a.mod >= 0) == (b.mod >= 0) &&
         std::equal(a.member.begin(), a.member.end(), b.member.begin(), b.member.end(),
                    [](const Step& x, const Step& y) {
                      return x.isIndex == y.isIndex && (x.isIndex || x.name == y.name);
                    });
}

std::string counted(std::size_t count, std::string_view singular, std::string_view plural) {
  // Only exactly one takes the singular, so zero reads "0 errors".
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

}  // namespace repository::check
