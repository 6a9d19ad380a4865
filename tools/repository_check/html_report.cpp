/*
 * Writes one HTML page for a check. It has a summary, the problems of each document as a whole,
 * and, when a mods document was read, a table of its mods in list order. The table shows the
 * list's default columns, each mod's problems and its thumbnail. Thumbnails are kept as base64 PNG
 * text in a pictures file under the workspace; each one shown becomes a CSS class in a style block
 * at the end of the page, which the table's cells name. All output goes through Page, which
 * buffers it and writes it into a FileReplacement that is committed only if every write succeeded.
 */
#include "tools/repository_check/html_report.h"

#include <algorithm>
#include <fstream>

#include "repository/platform/files.h"
#include "repository/view/columns.h"
#include "repository/view/filter.h"
#include "repository/view/gui.h"
#include "tools/repository_check/text_report.h"
#include "tools/repository_check/wording.h"

namespace repository::check {

namespace {

constexpr std::string_view kStyle =
    R"(body{font:13px/1.4 system-ui,sans-serif;margin:1em;color:#222}
table{border-collapse:collapse;table-layout:fixed}
th,td{border:1px solid #ccc;padding:2px 4px;vertical-align:top;text-align:left;overflow:hidden;white-space:pre;text-overflow:ellipsis}
th{background:#eee;position:sticky;top:0}
td.problems{white-space:normal}
.picture{background-repeat:no-repeat}
.none{color:#888;font-style:italic;white-space:normal}
.error{color:#b00020}.warning{color:#8a5a00}
ul{margin:0;padding-left:1.2em}
)";

// The page's bytes, gathered and written in large pieces.
class Page {
 public:
  explicit Page(TextView file) : file_(file) {}

  Page& operator<<(std::string_view text) {
    buffer_ += text;
    // The buffer is flushed each time it reaches 1 MiB, so a page with many mods is written in
    // pieces rather than held whole.
    if (buffer_.size() >= (1u << 20)) flush();
    return *this;
  }
  bool commit() {
    flush();
    // A single failed write anywhere makes the result false, and the replacement is then not
    // committed.
    return ok_ && file_.commit();
  }

 private:
  void flush() {
    // After the first failure, further writes are skipped by the short-circuit, but the buffer is
    // still cleared.
    ok_ = ok_ && file_.write(buffer_);
    buffer_.clear();
  }

  FileReplacement file_;
  std::string buffer_;
  bool ok_ = true;
};

// A problem of the list, or a thumbnail's own.
template <class Kept>
void problemItem(Page& page, const Kept& problem) {
  // Serves Finding and a thumbnail's own problem alike. The severity's name is both the item's CSS
  // class and its first word.
  const std::string severity(severityName(problem.severity()));
  page << "<li class=\"" << severity << "\">" << severity << ": ";
  if (const std::string where = location(problem); !where.empty())
    page << htmlEscaped(where) << ": ";
  page << htmlEscaped(problem.message) << "</li>";
}

void documentsSection(Page& page, const CheckResult& result) {
  page << "<h2>Documents</h2>\n<ul>\n";
  for (const DocumentInfo& info : result.documents) {
    page << "<li>" << std::string(documentName(info.document)) << " document "
         << htmlEscaped(info.source) << (info.encrypted ? " (encrypted)" : "") << "<ul>";
    bool any = false;
    for (const Finding& problem : result.problems.list()) {
      // Only problems without a mod (mod -1) belong here; those of a mod are listed in its row of
      // the mods table.
      if (problem.document != info.document || problem.mod >= 0) continue;
      problemItem(page, problem);
      any = true;
    }
    if (!any) page << "<li>no problems of the document as a whole</li>";
    page << "</ul></li>\n";
  }
  page << "</ul>\n";
}

void modsSection(Page& page, const CheckResult& result) {
  const repo_mods& mods = result.mods->record;
  const auto& positions = result.mods->positions;
  std::vector<column_def> definitions;
  for (const column& configured : defaultColumns())
    definitions.push_back(columnDefinition(configured));
  const RowLayout layout(definitions);

  // The problems of each mod, in the order the check found them.
  std::vector<const Finding*> ofMods;
  // The problems of mods are sorted by mod, keeping the found order, so each row can find its own
  // by binary search rather than scanning every problem.
  for (const Finding& problem : result.problems.list())
    if (problem.document == Document::Mods && problem.mod >= 0) ofMods.push_back(&problem);
  std::stable_sort(ofMods.begin(), ofMods.end(),
                   [](const Finding* a, const Finding* b) { return a->mod < b->mod; });

  // The list's columns as wide as the list makes them; the table as wide as its columns, so that
  // the browser keeps those widths.
  constexpr int kModWidth = 100, kThumbnailWidth = 190, kProblemsWidth = 480;
  // With a fixed table layout, the table's width is the sum of its columns, and a negative width
  // counts as 0: list columns of 150, 200 and -1 give 100 + 190 + 480 + 350 = 1120 px.
  std::int64_t tableWidth = kModWidth + kThumbnailWidth + kProblemsWidth;
  for (const column_def& d : definitions)
    tableWidth += std::max(d.width, 0);
  page << "<h2>Mods, in the order the list shows them</h2>\n<table style=\"width:"
       << std::to_string(tableWidth)
       << "px\">\n<colgroup><col style=\"width:" << std::to_string(kModWidth)
       << "px\"><col style=\"width:" << std::to_string(kThumbnailWidth) << "px\">";
  for (const column_def& d : definitions)
    page << "<col style=\"width:" << std::to_string(std::max(d.width, 0)) << "px\">";
  page << "<col style=\"width:" << std::to_string(kProblemsWidth)
       << "px\"></colgroup>\n<thead><tr><th>Mod</th><th>Thumbnail</th>";
  for (const column_def& d : definitions)
    page << "<th>" << htmlEscaped(toValidUtf8(d.title)) << "</th>";
  page << "<th>Problems</th></tr></thead>\n<tbody>\n";

  Text row;
  for (std::size_t k = 0; k < mods.mods.size(); ++k) {
    const mod& item = mods.mods[k];
    // `positions` maps list order back to the mod's place in the document; a row without an entry
    // uses its list index instead.
    const std::uint32_t position =
        k < positions.size() ? positions[k] : static_cast<std::uint32_t>(k);
    const std::string number = std::to_string(position);
    page << "<tr id=\"mod-" << number << "\"><td>mods[" << number << "]</td><td>";
    const Thumbnail* thumbnail = nullptr;
    // Thumbnails are looked up by document position; kNone, or a position past the table, means
    // the mod has none.
    if (result.thumbnailsFetched && position < result.thumbnails.ofMod.size() &&
        result.thumbnails.ofMod[position] != ThumbnailList::kNone)
      thumbnail = &result.thumbnails.thumbnails[result.thumbnails.ofMod[position]];
    if (!result.thumbnailsFetched) {
      page << "<span class=\"none\">not fetched</span>";
    } else if (thumbnail && thumbnail->outcome == Thumbnail::Outcome::Shown &&
               thumbnail->pictureBytes > 0) {
      // The empty div names the class "p" plus the thumbnail's index in its array, which
      // picturesStyle gives the background image; its size comes from the thumbnail because the
      // div has no content of its own.
      page << "<div class=\"picture p"
           << std::to_string(
                  static_cast<std::size_t>(thumbnail - result.thumbnails.thumbnails.data()))
           << "\" style=\"width:" << std::to_string(thumbnail->width)
           << "px;height:" << std::to_string(thumbnail->height) << "px\"></div>";
    } else if (thumbnail && thumbnail->outcome == Thumbnail::Outcome::OutOfTime) {
      page << "<span class=\"none\">not checked in time</span>";
    } else {
      page << "<span class=\"none\">no picture</span>";
    }
    page << "</td>";
    // One row buffer is reused for every mod, resized to what the layout needs for this mod before
    // its cells are read out column by column.
    row.resize(layout.size(item));
    layout.write(row.data(), item);
    for (std::size_t c = 0; c < definitions.size(); ++c)
      page << "<td>" << htmlEscaped(toValidUtf8(shownCell(cellOf(row, static_cast<int>(c)))))
           << "</td>";
    page << "<td class=\"problems\"><ul>";
    // lower_bound finds the first problem of this position in the mod-sorted list; the loop stops
    // at the first problem of another mod.
    const auto first = std::lower_bound(
        ofMods.begin(), ofMods.end(), std::int64_t{position},
        [](const Finding* problem, std::int64_t mod) { return problem->mod < mod; });
    for (auto it = first; it != ofMods.end() && (*it)->mod == std::int64_t{position}; ++it)
      problemItem(page, **it);
    // A thumbnail's own problem is listed after the mod's problems.
    if (thumbnail && thumbnail->problem) problemItem(page, *thumbnail->problem);
    page << "</ul></td></tr>\n";
  }
  page << "</tbody></table>\n";
}

// The pictures, each once, as classes that the rows name.
void picturesStyle(Page& page, const CheckResult& result, const std::filesystem::path& workspace) {
  // Without the pictures file no style is written, and the picture divs stay blank.
  std::ifstream pictures(picturesFile(workspace), std::ios::binary);
  if (!pictures) return;
  page << "<style>\n";
  std::string bytes;
  const auto& thumbnails = result.thumbnails.thumbnails;
  for (std::size_t i = 0; i < thumbnails.size(); ++i) {
    if (thumbnails[i].outcome != Thumbnail::Outcome::Shown || thumbnails[i].pictureBytes == 0)
      continue;
    bytes.resize(thumbnails[i].pictureBytes);
    // Each picture is read at its recorded offset and length; a read that fails ends the block,
    // leaving that picture and all later ones without a class.
    pictures.seekg(static_cast<std::streamoff>(thumbnails[i].pictureOffset));
    if (!pictures.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) break;
    page << ".p" << std::to_string(i) << "{background-image:url(data:image/png;base64," << bytes
         << ")}\n";
  }
  page << "</style>\n";
}

}  // namespace

// Escapes &, <, > and the double quote, so text can go into element content and double-quoted
// attributes; every other byte passes through, so UTF-8 stays as it is.
std::string htmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool writeHtmlReport(const CheckResult& result, const std::filesystem::path& workspace,
                     TextView file) {
  Page page(file);
  page << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>"
       << "repository-check: " << htmlEscaped(result.subject) << "</title>\n<style>\n"
       << kStyle << "</style></head><body>\n<h1>repository-check</h1>\n<p>"
       << htmlEscaped(result.subject) << "</p>\n<p><strong>" << summaryLine(result)
       << "</strong></p>\n";
  documentsSection(page, result);
  if (result.mods) modsSection(page, result);
  // The pictures' style comes last, after the table whose cells name its classes.
  picturesStyle(page, result, workspace);
  page << "</body></html>\n";
  // True only when every write and the replacement's commit succeeded.
  return page.commit();
}

}  // namespace repository::check
