// The memory of repository-check's thumbnail jobs, measured as the program's own allocations:
// however many jobs run at once, the bodies they read back and the pictures they decode stay
// within the one budget they share, and every thumbnail is still checked.

#include <gtest/gtest.h>

#include <string>

#include "repository/repository.h"
#include "tests/support/bitmap.h"
#include "tests/support/check_fixture.h"
#include "tests/support/scripted_server.h"
#include "tests/support/watched_allocations.h"
#include "tools/repository_check/temporary_directory.h"
#include "tools/repository_check/thumbnail_checks.h"

namespace repository::check {
namespace {

using tests::Reply;
using tests::ScriptedServer;

TEST(ThumbnailMemory, JobsShareOneBudgetAndStillCheckEveryThumbnail) {
  constexpr int kThumbnails = 12;
  constexpr int kSide = 1500;
  // A body of 6.75 MB that decodes to 9 MB: one job's worth fits the budget, two do not.
  const std::string picture = tests::bitmap(kSide, kSide);
  const std::uint64_t oneJob = picture.size() + std::uint64_t{kSide} * kSide * 4;
  ScriptedServer server(Reply::ok(picture));
  ThumbnailList list;
  for (int i = 0; i < kThumbnails; ++i) {
    Thumbnail& thumbnail = list.thumbnails.emplace_back();
    thumbnail.url = server.url("/t" + std::to_string(i) + ".bmp");
    thumbnail.firstMod = static_cast<std::uint32_t>(i);
    thumbnail.mods = 1;
  }
  const TemporaryDirectory workspace;
  ThumbnailOptions options;
  // The client's own waits: the server answers one job after the other.
  options.http = thumbnailDownloads();
  options.jobs = kThumbnails;
  options.memoryLimit = oneJob + (1 << 20);
  options.workspace = workspace.path();

  Problems problems;
  tests::resetMostHeldBytes();
  const std::size_t before = tests::heldBytes();
  const ThumbnailCounts counts = checkThumbnails(list, options, problems);
  const std::size_t most = tests::mostHeldBytes() - before;

  EXPECT_EQ(counts.checked, std::size_t{kThumbnails});
  EXPECT_EQ(counts.notChecked, 0u);
  EXPECT_EQ(problems.list().size(), 0u)
      << (problems.list().empty() ? "" : std::string(problems.list()[0].message));
  for (const Thumbnail& thumbnail : list.thumbnails)
    EXPECT_EQ(thumbnail.outcome, Thumbnail::Outcome::Shown) << toUtf8(thumbnail.url);
  // Besides the budget: the server's copy of the reply it sends, and the small change of the
  // downloads and the threads.
  EXPECT_LE(most, options.memoryLimit + picture.size() + (2 << 20)) << most;
}

}  // namespace
}  // namespace repository::check
