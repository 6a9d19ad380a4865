#include "tools/repository_check/text_report.h"

#include <unordered_map>

#include "tools/repository_check/download_reason.h"

namespace repository::check {

namespace {

std::string documentTitle(Document document) {
  switch (document) {
    case Document::Main:
      return "main document";
    case Document::Mods:
      return "mods document";
    case Document::Locale:
      return "locale document";
    case Document::Thumbnail:
      return "thumbnails";
  }
  return "document";
}

std::string problemLine(const Problem& problem) {
  std::string line = "  " + std::string(severityName(problem.severity()));
  line.resize(11, ' ');
  if (!problem.location.empty()) line += problem.location + ": ";
  return line + problem.message + "\n";
}

// The problems of one document, repeated ones grouped.
void appendProblems(std::string& out, const std::vector<const Problem*>& problems) {
  struct Group {
    std::vector<const Problem*> members;
    bool sameMessage = true;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t> byKey;
  for (const Problem* problem : problems) {
    std::string key =
        std::string(codeInfo(problem->code).name) + '\n' + locationPattern(problem->location);
    const auto [found, fresh] = byKey.try_emplace(std::move(key), groups.size());
    if (fresh) groups.emplace_back();
    Group& group = groups[found->second];
    if (!group.members.empty() && group.members.front()->message != problem->message)
      group.sameMessage = false;
    group.members.push_back(problem);
  }
  for (const Group& group : groups) {
    if (group.members.size() <= kShownLocations) {
      for (const Problem* problem : group.members)
        out += problemLine(*problem);
      continue;
    }
    const Problem& first = *group.members.front();
    std::string line = "  " + std::string(severityName(first.severity()));
    line.resize(11, ' ');
    line +=
        locationPattern(first.location) + " (" + std::to_string(group.members.size()) + " times: ";
    for (std::size_t i = 0; i < kShownLocations; ++i)
      line += group.members[i]->location + ", ";
    line += "\u2026)";
    if (group.sameMessage)
      line += ": " + first.message;
    else
      line += " " + std::string(codeInfo(first.code).summary) + ".";
    out += line + "\n";
  }
}

}  // namespace

std::string summaryLine(const CheckResult& result) {
  return counted(result.problems.errors(), "error", "errors") + ", " +
         counted(result.problems.warnings(), "warning", "warnings") + " in " +
         counted(result.modCount(), "mod", "mods") + ", " +
         counted(result.thumbnailsChecked, "thumbnail", "thumbnails") + " checked";
}

std::string formatTextReport(const CheckResult& result) {
  std::string out = "repository-check: " + result.subject + "\n\n";
  const auto section = [&](Document document, const std::string& heading) {
    out += heading + "\n";
    std::vector<const Problem*> problems;
    for (const Problem& problem : result.problems.list())
      if (problem.document == document) problems.push_back(&problem);
    if (problems.empty()) out += "  no problems\n";
    appendProblems(out, problems);
  };
  for (const DocumentInfo& info : result.documents) {
    std::string heading = documentTitle(info.document) + "  " + info.source;
    std::string details;
    if (info.loaded) details = byteSize(info.bytes);
    if (info.encrypted) details = "encrypted" + (details.empty() ? "" : ", " + details);
    if (info.document == Document::Mods && result.mods)
      details += ", " + counted(result.modCount(), "mod", "mods");
    if (!details.empty()) heading += "  (" + details + ")";
    section(info.document, heading);
  }
  if (result.thumbnailsFetched)
    section(Document::Thumbnail, "thumbnails  " +
                                     counted(result.thumbnails.thumbnails.size(),
                                             "distinct address", "distinct addresses") +
                                     ", " + std::to_string(result.thumbnailsChecked) + " fetched");
  if (result.problems.notKept() > 0)
    out += "\n" + counted(result.problems.notKept(), "more problem was", "more problems were") +
           " counted but not kept.\n";
  out += "\n" + summaryLine(result) + "\n";
  return out;
}

}  // namespace repository::check
