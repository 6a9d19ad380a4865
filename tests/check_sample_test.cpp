// The bundled sample repository, served as `make run` serves it, checks clean but for the
// thumbnails it breaks on purpose: two that are missing and a server error page under a picture's
// name.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <utility>

#include "repository/catalogue/mods_key.h"
#include "repository/platform/aes.h"
#include "tests/support/check_fixture.h"
#include "tests/support/scripted_server.h"
#include "tests/support/working_directory.h"
#include "tools/repository_check/repository_check.h"

namespace repository::check {
namespace {

using tests::Reply;
using tests::ScriptedServer;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The staged sample site on the scripted server, its documents naming the scripted server where
// they name the one `make run` starts, on either of its ports (plain HTTP and HTTPS: the scripted
// server speaks plain HTTP, and the checks here are of the documents and thumbnails). Like nginx
// there, a folder serves its main.json and a file is served whatever query follows its name.
struct SampleSite {
  ScriptedServer server{std::map<std::string, Reply>{}};

  SampleSite() {
    const std::filesystem::path root = SAMPLE_SITE_DIR;
    const std::string to = toUtf8(server.url("/"));
    const auto here = [&](std::string text) {
      for (const char* from : {"http://127.0.0.1:8765/", "https://127.0.0.1:8766/"})
        text = replaced(std::move(text), from, to);
      return text;
    };
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      const std::string target = "/" + entry.path().lexically_relative(root).generic_string();
      std::string body = tests::readBytes(entry.path());
      if (entry.path().extension() == ".json") body = here(body);
      if (entry.path().extension() == ".aes")
        body = *encryptEcbCts(modsKey(), here(*decryptEcbCts(modsKey(), body)));
      server.setReply(target, Reply::ok(body));
      if (entry.path().filename() == "main.json")
        server.setReply(target.substr(0, target.size() - 9), Reply::ok(body));
      if (target == "/thumbs/p01.png") server.setReply(target + "?size=large", Reply::ok(body));
    }
  }
};

const char* const kRepositories[] = {"/", "/second/"};

TEST(SampleRepository, DocumentsCheckClean) {
  SampleSite site;
  for (const char* repository : kRepositories) {
    SCOPED_TRACE(repository);
    const TemporaryDirectory workspace;
    const CheckResult result =
        checkRepository(site.server.url(repository), workspace.path(), tests::checkOptions());
    EXPECT_EQ(result.problems.errors(), 0u) << testing::PrintToString(tests::briefs(result));
    EXPECT_EQ(result.problems.warnings(), 0u) << testing::PrintToString(tests::briefs(result));
    EXPECT_GT(result.modCount(), 100u);
    ASSERT_EQ(result.documents.size(), 3u);  // main, mods and locale, each loaded
    for (const DocumentInfo& document : result.documents)
      EXPECT_TRUE(document.loaded) << document.source;
  }
}

TEST(SampleRepository, ThumbnailsFailExactlyWhereTheSampleBreaksThem) {
  SampleSite site;
  for (const char* repository : kRepositories) {
    SCOPED_TRACE(repository);
    const TemporaryDirectory workspace;
    CheckOptions options = tests::checkOptions();
    options.thumbnails = true;
    const CheckResult result =
        checkRepository(site.server.url(repository), workspace.path(), options);
    std::set<std::pair<std::string, std::string>> failed;
    for (const Thumbnail& thumbnail : result.thumbnails.thumbnails) {
      if (!thumbnail.problem) continue;
      const std::string url = toUtf8(thumbnail.url);
      failed.emplace(codeInfo(thumbnail.problem->code).name, url.substr(url.rfind('/') + 1));
    }
    EXPECT_EQ(failed, (std::set<std::pair<std::string, std::string>>{
                          {"download-failed", "missing-1.png"},
                          {"download-failed", "missing-2.jpg"},
                          {"not-a-picture", "error.png"},
                      }));
    EXPECT_EQ(result.problems.errors(), 3u) << testing::PrintToString(tests::briefs(result));
    EXPECT_EQ(result.problems.warnings(), 0u);
    EXPECT_EQ(result.thumbnailsChecked, 23u);
  }
}

}  // namespace
}  // namespace repository::check
