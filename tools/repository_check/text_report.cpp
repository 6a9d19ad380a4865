/*
 * Builds the text report: for each entry of result.documents, a heading with its source, size,
 * encryption and mod count, followed by its problems. A thumbnails section follows when thumbnails
 * were fetched, then notes on thumbnails out of time and on problems not kept, and the summary
 * line last. appendProblems puts problems with the same code and location pattern into one group.
 * A group of more than kShownLocations is printed as a single line with its count. Text that came
 * from the repository or the command line goes through the control-escaping helpers.
 */
#include "tools/repository_check/text_report.h"

#include <array>
#include <unordered_map>

#include "tools/repository_check/download_reason.h"
#include "tools/repository_check/wording.h"

namespace repository::check {

namespace {

// Every text of a report line that a repository or the command line gave may hold control
// characters; they are shown escaped, so that they cannot command the terminal.
std::string problemLine(const Finding& problem) {
  std::string line = "  " + std::string(severityName(problem.severity()));
  // Pads the two spaces and the severity name to 11 characters, e.g. "  error" (7) gets four
  // spaces, so every location starts in the same column.
  line.resize(11, ' ');
  if (const std::string where = location(problem); !where.empty()) {
    appendWithoutControls(line, where);
    line += ": ";
  }
  appendWithoutControls(line, problem.message);
  line += '\n';
  return line;
}

// The problems of one document, repeated ones grouped.
void appendProblems(std::string& out, const std::vector<const Finding*>& problems) {
  // count covers the whole group, first keeps only its first kShownLocations problems, and
  // sameMessage decides whether the grouped line can quote the message.
  struct Group {
    std::size_t count = 0;
    std::array<const Finding*, kShownLocations> first{};
    bool sameMessage = true;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t> byKey;
  std::string key;
  const Finding* previous = nullptr;
  std::size_t previousGroup = 0;
  for (const Finding* problem : problems) {
    // A mistake repeated in every mod comes mod after mod: mostly in the group of the last one.
    if (!previous || previous->code != problem->code || !samePattern(*previous, *problem)) {
      key.assign(codeInfo(problem->code).name);
      key += '\n';
      appendLocationPattern(key, *problem);
      auto found = byKey.find(key);
      if (found == byKey.end()) {
        // Groups are numbered in the order of their first problem, so the output follows the order
        // in which each kind first appeared.
        found = byKey.emplace(key, groups.size()).first;
        groups.emplace_back();
      }
      previousGroup = found->second;
    }
    previous = problem;
    Group& group = groups[previousGroup];
    if (group.count < kShownLocations) group.first[group.count] = problem;
    // Each message is compared with the first one only; a single difference makes the group print
    // the code's summary instead.
    if (group.count > 0 && group.first[0]->message != problem->message) group.sameMessage = false;
    ++group.count;
  }
  for (const Group& group : groups) {
    // Two problems, for instance, get two ordinary lines; four or more become one line with the
    // pattern, the count, three locations and an ellipsis.
    if (group.count <= kShownLocations) {
      for (std::size_t i = 0; i < group.count; ++i)
        out += problemLine(*group.first[i]);
      continue;
    }
    const Finding& first = *group.first[0];
    std::string line = "  " + std::string(severityName(first.severity()));
    line.resize(11, ' ');
    std::string pattern;
    appendLocationPattern(pattern, first);
    appendWithoutControls(line, pattern);
    line += " (" + std::to_string(group.count) + " times: ";
    // All kShownLocations slots are filled here, since count is above kShownLocations.
    for (const Finding* shown : group.first) {
      appendWithoutControls(line, location(*shown));
      line += ", ";
    }
    line += "\u2026)";
    if (group.sameMessage) {
      line += ": ";
      appendWithoutControls(line, first.message);
    } else {
      line += ' ';
      line += codeInfo(first.code).summary;
      line += '.';
    }
    out += line;
    out += '\n';
  }
}

}  // namespace

std::string summaryLine(const CheckResult& result) {
  return counted(result.problems.errors(), "error", "errors") + ", " +
         counted(result.problems.warnings(), "warning", "warnings") + " in " +
         counted(result.modCount(), "mod", "mods") + ", " +
         counted(result.thumbnailsChecked, "thumbnail", "thumbnails") + " checked" +
         (result.thumbnailsNotChecked > 0
              ? ", " + std::to_string(result.thumbnailsNotChecked) + " not checked in time"
              : "");
}

std::string formatTextReport(const CheckResult& result) {
  std::string out = "repository-check: " + withoutControls(result.subject) + "\n\n";
  const auto section = [&](Document document, const std::string& heading) {
    out += heading + "\n";
    std::vector<const Finding*> problems;
    for (const Finding& problem : result.problems.list())
      if (problem.document == document) problems.push_back(&problem);
    // appendProblems adds nothing for an empty list, so "no problems" is the whole section then.
    if (problems.empty()) out += "  no problems\n";
    appendProblems(out, problems);
  };
  for (const DocumentInfo& info : result.documents) {
    std::string heading =
        std::string(documentTitle(info.document)) + "  " + withoutControls(info.source);
    std::string details;
    if (info.loaded) details = byteSize(info.bytes);
    // A loaded encrypted document shows "encrypted, " followed by its size; an encrypted one not
    // loaded shows "encrypted" alone.
    if (info.encrypted) details = "encrypted" + (details.empty() ? "" : ", " + details);
    if (info.document == Document::Mods && result.mods)
      details += ", " + counted(result.modCount(), "mod", "mods");
    if (!details.empty()) heading += "  (" + details + ")";
    section(info.document, heading);
  }
  if (result.thumbnailsFetched) {
    std::string heading =
        "thumbnails  " +
        counted(result.thumbnails.thumbnails.size(), "distinct address", "distinct addresses") +
        ", " + std::to_string(result.thumbnailsChecked) + " fetched";
    if (result.thumbnailsNotChecked > 0)
      heading += ", " + std::to_string(result.thumbnailsNotChecked) + " not checked in time";
    section(Document::Thumbnail, heading);
  }
  if (result.thumbnailsNotChecked > 0) {
    out += '\n';
    out += counted(result.thumbnailsNotChecked, "thumbnail was", "thumbnails were");
    out += " not checked: the time for the thumbnails (--timeout) ran out first.\n";
  }
  // Problems counted but not kept have no line of their own, so only their number is told.
  if (result.problems.notKept() > 0) {
    out += '\n';
    out += counted(result.problems.notKept(), "more problem was", "more problems were");
    out += " counted but not kept.\n";
  }
  out += '\n';
  out += summaryLine(result);
  out += '\n';
  return out;
}

}  // namespace repository::check
