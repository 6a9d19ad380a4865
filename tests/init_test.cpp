#include <gtest/gtest.h>

#include <filesystem>

#include "repository/repository.h"
#include "tests/fakes/failing_network.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using tests::FailingNetwork;
using tests::readBytes;
using tests::writeBytes;

std::string defaultList() {
  return toUtf8(defaultRepositoryUrl()) + "\r\n";
}

TEST(Init, PreparesAnEmptyWorkingDirectory) {
  tests::TemporaryWorkingDirectory directory;
  Repository module;
  module.log().setLogFile(u"output.log");
  EXPECT_TRUE(module.init());
  EXPECT_TRUE(std::filesystem::is_directory("repositories/thumbnails"));
  EXPECT_EQ(readBytes("repositories/repositories.list"), defaultList());
  EXPECT_FALSE(std::filesystem::exists("output.log"));  // init logs nothing when all goes well
  EXPECT_EQ(defaultRepositoryUrl().substr(0, 17), u"http://127.0.0.1:");
  EXPECT_EQ(defaultRepositoryUrl().back(), u'/');
}

TEST(Init, WritesTheDefaultListOnlyWhenThereIsNoneOrAnEmptyOne) {
  const struct {
    const char* name;
    const char* before;  // nullptr: no file
    std::string after;
  } cases[] = {
      {"missing", nullptr, defaultList()},
      {"zero bytes", "", defaultList()},
      {"only CR LF", "\r\n", "\r\n"},
      {"edited", "http://a/\r\nhttp://b/", "http://a/\r\nhttp://b/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::TemporaryWorkingDirectory directory;
    std::filesystem::create_directory("repositories");
    if (c.before) writeBytes("repositories/repositories.list", c.before);
    Repository module;
    EXPECT_TRUE(module.init());
    EXPECT_TRUE(module.init());
    EXPECT_EQ(readBytes("repositories/repositories.list"), c.after);
  }
}

TEST(Init, LeavesADirectoryNamedLikeTheListAlone) {
  tests::TemporaryWorkingDirectory directory;
  std::filesystem::create_directories("repositories/repositories.list");
  Repository module;
  EXPECT_TRUE(module.init());
  EXPECT_TRUE(std::filesystem::is_directory("repositories/repositories.list"));
  EXPECT_TRUE(std::filesystem::is_empty("repositories/repositories.list"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("repositories"),
                          std::filesystem::directory_iterator()),
            2);  // the list folder and thumbnails: no temporary left behind
}

TEST(Init, ReportsAFailingNetworkStartAfterPreparingTheDirectory) {
  tests::TemporaryWorkingDirectory directory;
  FailingNetwork network;
  Repository module(Environment{.network = &network});
  module.log().setLogFile(u"output.log");
  EXPECT_FALSE(module.init());
  EXPECT_EQ(readBytes("output.log"), "repository::init() - ERROR initializing network\r\n");
  EXPECT_EQ(readBytes("repositories/repositories.list"), defaultList());
  EXPECT_TRUE(std::filesystem::is_directory("repositories/thumbnails"));
}

}  // namespace
}  // namespace repository
