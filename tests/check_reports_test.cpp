// The reports of repository-check: the person's (repeated problems grouped), the JSON one (read
// back by the project's own reader) and the page (rows as the list renders them, thumbnails as
// the client scales them, problems beside their mods).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "repository/platform/json_reader.h"
#include "repository/view/gui.h"
#include "tests/support/bitmap.h"
#include "tests/support/check_fixture.h"
#include "tests/support/scripted_server.h"
#include "tests/support/working_directory.h"
#include "tools/repository_check/html_report.h"
#include "tools/repository_check/json_report.h"
#include "tools/repository_check/repository_check.h"
#include "tools/repository_check/text_report.h"

namespace repository::check {
namespace {

using tests::Reply;
using tests::ScriptedServer;

// A problem of the mod at `mod` at the member that `member` names from there.
void addAt(CheckResult& result, Code code, std::int64_t mod, std::vector<std::string> member,
           const std::string& message) {
  // The member path is relative to the mod, and the mod index makes the location read
  // "mods[i].member".
  result.problems.add(makeProblem(code, Document::Mods, std::move(member), message, mod));
}

// A syntax error at its line and column.
Problem syntaxErrorAt(Document document, std::int64_t line, std::int64_t column,
                      const std::string& message) {
  // A syntax error has no member path; only line and column place it.
  Problem syntax = makeProblem(Code::SyntaxError, document, {}, message);
  syntax.line = line;
  syntax.column = column;
  return syntax;
}

CheckResult modsResult() {
  CheckResult result;
  result.subject = "mods.json";
  // The 100 here is the size that the text report prints as "(100 bytes)".
  result.documents.push_back({Document::Mods, "mods.json", true, 100, false});
  return result;
}

TEST(TextReport, GroupsAProblemThatRepeatsAcrossModsIntoOneLine) {
  CheckResult result = modsResult();
  // Five problems with the same code and member across mods 0 to 4 collapse into one
  // "mods[*].name" line. That line names the first three locations, then an ellipsis.
  for (int i = 0; i < 5; ++i)
    addAt(result, Code::EmptyField, i, {"name"}, "name is empty.");
  // Two repeats of "x" stay as two separate lines in the expected report below.
  addAt(result, Code::UnknownMember, 0, {"x"}, "\"x\" is unknown.");
  addAt(result, Code::UnknownMember, 1, {"x"}, "\"x\" is unknown.");
  // These messages differ only by their number, yet they still group. The grouped line carries its
  // own wording instead of any single message.
  for (int i = 0; i < 4; ++i)
    addAt(result, Code::ChangedInFuture, i, {"changed"},
          "changed is " + std::to_string(2000000000 + i) + ".");
  result.problems.add(
      syntaxErrorAt(Document::Mods, 3, 5, "It does not parse: Unexpected character."));
  // After sorting, the error precedes the warnings in the expected output.
  result.problems.sort();
  // The summary counts every problem, not every line: 1 error and 5 + 2 + 4 = 11 warnings. There
  // are "0 mods" because no mods were counted in this result.
  EXPECT_EQ(formatTextReport(result),
            "repository-check: mods.json\n"
            "\n"
            "mods document  mods.json  (100 bytes)\n"
            "  error    line 3, column 5: It does not parse: Unexpected character.\n"
            "  warning  mods[*].name (5 times: mods[0].name, mods[1].name, mods[2].name, \u2026): "
            "name is empty.\n"
            "  warning  mods[0].x: \"x\" is unknown.\n"
            "  warning  mods[1].x: \"x\" is unknown.\n"
            "  warning  mods[*].changed (4 times: mods[0].changed, mods[1].changed, "
            "mods[2].changed, \u2026) lies in the future, so the client lists the mod before the "
            "others.\n"
            "\n"
            "1 error, 11 warnings in 0 mods, 0 thumbnails checked\n");
}

TEST(TextReport, StaysShortForOneMistakeInAHundredThousandMods) {
  CheckResult result = modsResult();
  for (int i = 0; i < 100'000; ++i)
    addAt(result, Code::UnknownMember, i, {"descripton"},
          "\"descripton\" is not a member the client knows.");
  // 100000 identical problems must shrink to one grouped line, keeping the report under 600 bytes.
  const std::string report = formatTextReport(result);
  EXPECT_LT(report.size(), 600u) << report;
  EXPECT_NE(report.find("mods[*].descripton (100000 times: mods[0].descripton"), std::string::npos);
  EXPECT_NE(report.find("0 errors, 100000 warnings"), std::string::npos);
}

TEST(JsonReport, ReadsBackThroughTheProjectsReaderWithEveryProblem) {
  CheckResult result = modsResult();
  // The member name holds quotes and a backslash. The message holds a quote, a backslash, a tab
  // and UTF-8 é, all of which the JSON writer must escape.
  addAt(result, Code::UnknownMember, 3, {"\"odd\\name\""},
        "Quotes \" and \\, a\ttab, caf\xC3\xA9.");
  // This syntax error belongs to the locale document, not the subject's mods document.
  result.problems.add(syntaxErrorAt(Document::Locale, 2, 7, "Broken."));
  const std::string json = formatJsonReport(result);

  JsonReader reader;
  const auto document = reader.readJsonBuffer(json.data(), static_cast<std::int64_t>(json.size()));
  ASSERT_TRUE(document) << toUtf8(reader.jsonErrorText()) << "\n" << json;
  const JsonValue& root = document->root();
  ASSERT_TRUE(root.isObject());
  EXPECT_EQ(root.member(u"subject")->string(), u"mods.json");
  const JsonValue* summary = root.member(u"summary");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->member(u"errors")->integer(), 1);
  EXPECT_EQ(summary->member(u"warnings")->integer(), 1);
  const auto problems = root.member(u"problems")->elements();
  ASSERT_EQ(problems.size(), 2u);
  // The list is not sorted here, so the JSON keeps the problems in the order they were added,
  // index for index.
  for (std::size_t i = 0; i < problems.size(); ++i) {
    SCOPED_TRACE(i);
    const Finding& original = result.problems.list()[i];
    const JsonValue& p = problems[i];
    EXPECT_EQ(toUtf8(p.member(u"severity")->string()), severityName(original.severity()));
    EXPECT_EQ(toUtf8(p.member(u"document")->string()), documentName(original.document));
    EXPECT_EQ(toUtf8(p.member(u"code")->string()), codeInfo(original.code).name);
    EXPECT_EQ(toUtf8(p.member(u"location")->string()), location(original));
    EXPECT_EQ(toUtf8(p.member(u"message")->string()), original.message);
  }
  // Reading back undoes the JSON escaping, giving the member name with its quotes and backslash as
  // added.
  EXPECT_EQ(problems[0].member(u"location")->string(), u"mods[3].\"odd\\name\"");
  EXPECT_EQ(problems[1].member(u"location")->string(), u"line 2, column 7");
  EXPECT_EQ(problems[0].member(u"mod")->integer(), 3);
  // A field that does not apply is written as null, not left out: a mod problem has no line, and a
  // syntax error has no mod.
  EXPECT_EQ(problems[0].member(u"line")->kind(), JsonKind::Null);
  EXPECT_EQ(problems[1].member(u"mod")->kind(), JsonKind::Null);
  EXPECT_EQ(problems[1].member(u"line")->integer(), 2);
  EXPECT_EQ(problems[1].member(u"column")->integer(), 7);
}

// A repository whose member names and whose server's status line carry terminal commands: a
// screen clear and a window title in C0 escape sequences, DEL, and the C1 control CSI.
TEST(Reports, ShowEveryControlCharacterOfARepositoryEscaped) {
  ScriptedServer server(std::map<std::string, Reply>{});
  server.setReply("/", Reply::ok(R"({"repository": {"name": "R", "guid": "g"},
      "mods": {"url": ")" + toUtf8(server.url("/mods.json")) +
                                 R"(", "age": 60}})"));
  server.setReply("/mods.json", Reply::ok(R"({"repo_info": {"name": "R", "guid": "g"}, "mods": [
      {"mod_id": 1, "name": "M", "author_name": "A", "version": "1", "url": "http://e.org/",
       "\u001b[2J\u001b]0;TITLE\u0007": 1, "thumbnail": ")" +
                                          toUtf8(server.url("/t.png")) + R"("},
      {"mod_id": 2, "name": "M", "author_name": "A", "version": "1", "url": "http://e.org/",
       "x\u009bK\u007f": 2}]})"));
  server.setReply("/t.png", Reply::withStatus("HTTP/1.1 404 \x9bKGone", "gone"));
  const TemporaryDirectory workspace;
  CheckOptions options = tests::checkOptions();
  options.thumbnails = true;
  const CheckResult result = checkRepository(server.url("/"), workspace.path(), options);

  const std::string text = formatTextReport(result);
  // rawControls returns any unescaped control characters it finds, so an empty list means every
  // one was escaped.
  EXPECT_EQ(tests::rawControls(text), std::vector<std::string>{}) << text;
  for (const char* shown : {
           "  warning  mods[0].\\u001b[2J\\u001b]0;TITLE\\u0007: "
           "\"\\u001b[2J\\u001b]0;TITLE\\u0007\" is not a member the client knows",
           "  warning  mods[1].x\\u009bK\\u007f: \"x\\u009bK\\u007f\" is not a member",
           "the server answered \"HTTP/1.1 404 \\u009bKGone\"",
       })
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;

  // The JSON report escapes them too, and reads back to the names as the document has them.
  const std::string json = formatJsonReport(result);
  EXPECT_EQ(tests::rawControls(json), std::vector<std::string>{}) << json;
  JsonReader reader;
  const auto document = reader.readJsonBuffer(json.data(), static_cast<std::int64_t>(json.size()));
  ASSERT_TRUE(document) << json;
  std::vector<Text> locations;
  for (const JsonValue& problem : document->root().member(u"problems")->elements())
    locations.emplace_back(problem.member(u"location")->string());
  // Only the text is escaped in the JSON; reading it back restores the names with the very
  // characters the document had.
  EXPECT_NE(std::find(locations.begin(), locations.end(), u"mods[0].\x1b[2J\x1b]0;TITLE\x07"),
            locations.end());
  EXPECT_NE(std::find(locations.begin(), locations.end(), u"mods[1].x\x9bK\x7f"), locations.end());
}

// Each alphabet digit adds 6 bits, and a byte is emitted whenever 8 or more are pending. Decoding
// stops at the first character outside the alphabet, such as '=' or ')'. For "TWE=": T=19, W=22
// gives 1238, emitting 1238>>4 = 77 'M'. E=4 then gives 79236, emitting (79236>>2)&0xFF = 97 'a'.
// The '=' stops it, yielding "Ma".
std::string decodeBase64(std::string_view text) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const auto digit =
        std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
            .find(c);
    if (digit == std::string_view::npos) break;
    bits = (bits << 6) | static_cast<unsigned>(digit);
    // Older bits that shift off the top of the unsigned value do not matter, because only the low
    // count+8 bits are ever read.
    if ((count += 6) >= 8) out += static_cast<char>((bits >> (count -= 8)) & 0xFF);
  }
  return out;
}

TEST(HtmlReport, ShowsEveryRowAsTheListRendersItWithItsThumbnailAndProblems) {
  ScriptedServer server(std::map<std::string, Reply>{});
  const std::string thumbs = toUtf8(server.url("/t/"));
  server.setReply("/", Reply::ok(R"({"repository": {"name": "R", "guid": "g"},
      "mods": {"url": ")" + toUtf8(server.url("/mods.json")) +
                                 R"(", "age": 60}})"));
  // In the document the older mod comes first; the list shows the newer one first.
  server.setReply("/mods.json", Reply::ok(R"({"repo_info": {"name": "R", "guid": "g"},
      "thumbnail_base_url": ")" + thumbs + R"(", "mods": [
      {"mod_id": 1, "name": "Beta", "author_name": "B", "version": "1", "changed": 100,
       "url": "http://e.org/1", "thumbnail": "gone.png", "tags": ["x", "y"], "likes": 7},
      {"mod_id": 2, "name": "Alpha <1>", "author_name": "A", "version": ")" +
                                          std::string(1500, 'v') + R"(", "changed": 200,
       "url": "http://e.org/2", "thumbnail": "wide.bmp", "downloads": 4321}]})"));
  // The 360×240 picture is what the page must show at 180×120, half size, in the checks below.
  server.setReply("/t/wide.bmp", Reply::ok(tests::bitmap(360, 240)));
  const TemporaryDirectory workspace;
  CheckOptions options = tests::checkOptions();
  options.thumbnails = true;
  // keepPictures keeps the decoded pictures in the workspace, where writeHtmlReport reads them to
  // embed in the page.
  options.keepPictures = true;
  const CheckResult result = checkRepository(server.url("/"), workspace.path(), options);
  const Text page = fromUtf8((workspace.path() / "page.html").string());
  ASSERT_TRUE(writeHtmlReport(result, workspace.path(), page));
  const std::string html = tests::readBytes(toUtf8(page));

  EXPECT_NE(html.find("<th>Mod</th><th>Thumbnail</th><th>Mod Name</th><th>Version</th>"
                      "<th>Author</th><th>State</th><th>Tags</th><th>Downloads</th><th>Likes</th>"
                      "<th>Problems</th>"),
            std::string::npos);
  const auto alpha = html.find("<tr id=\"mod-1\"><td>mods[1]</td>");
  const auto beta = html.find("<tr id=\"mod-0\"><td>mods[0]</td>");
  ASSERT_NE(alpha, std::string::npos);
  ASSERT_NE(beta, std::string::npos);
  // The row ids keep the document index while the rows follow the list order: mods[1], changed
  // 200, comes before mods[0], changed 100.
  EXPECT_LT(alpha, beta);
  // A row runs from its tr to the next "</tr>", so later finds see only that mod's cells and
  // problems.
  const std::string alphaRow = html.substr(alpha, html.find("</tr>", alpha) - alpha);
  const std::string betaRow = html.substr(beta, html.find("</tr>", beta) - beta);
  // Cells in column order, escaped, the long one cut where the list cuts it.
  EXPECT_NE(alphaRow.find("<td>Alpha &lt;1&gt;</td><td>" + std::string(kMaxCellUnits, 'v') +
                          "</td><td>A</td><td></td><td></td><td>4321</td><td>0</td>"),
            std::string::npos)
      << alphaRow.substr(0, 400);
  // Beta has no downloads, so that cell shows 0; its tags join with ", ".
  EXPECT_NE(
      betaRow.find("<td>Beta</td><td>1</td><td>B</td><td></td><td>x, y</td><td>0</td><td>7</td>"),
      std::string::npos);
  // The picture at the size the client shows it, its PNG in the page.
  const auto style = alphaRow.find("style=\"width:180px;height:120px\"");
  ASSERT_NE(style, std::string::npos);
  // The class attribute reads "picture p…". Skipping the 8 characters of "picture " leaves the
  // class name, which ends at the next quote.
  const auto name = alphaRow.rfind("picture p", style);
  const std::string picture = alphaRow.substr(name + 8, alphaRow.find('"', name) - name - 8);
  // The page embeds the picture's PNG as a base64 data URL in a CSS rule for that class.
  const std::string rule = "." + picture + "{background-image:url(data:image/png;base64,";
  const auto data = html.find(rule);
  ASSERT_NE(data, std::string::npos);
  // The base64 ends at the closing parenthesis, where decodeBase64 would stop anyway.
  const std::string png = decodeBase64(
      std::string_view(html).substr(data + rule.size(), html.find(')', data) - data - rule.size()));
  // Decoding proves that the embedded data is a real PNG at the shown size, not just a style.
  const auto shown = pngDecoder().decode(asBytes(png));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->width, 180);
  EXPECT_EQ(shown->height, 120);
  // Problems beside the mod they concern.
  EXPECT_NE(betaRow.find("no picture"), std::string::npos);
  // The quote before "cannot" is HTML-escaped as &quot; in the page.
  EXPECT_NE(betaRow.find("gone.png&quot; cannot be downloaded"), std::string::npos);
  EXPECT_NE(alphaRow.find("mods[1].version: version is 1500 code units long"), std::string::npos);
  // The failed thumbnail of mods[0] appears only in its own row.
  EXPECT_EQ(alphaRow.find("gone.png"), std::string::npos);
}

}  // namespace
}  // namespace repository::check
