// Whole runs of the program against a loopback server, in a temporary working directory: the
// order of start-up seen in output.log, the window filled once the catalogue has loaded, the end
// with status 0 when the window closes, and the ways out before any window exists.

#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "app/main_window.h"
#include "tests/fakes/failing_network.h"
#include "tests/support/scripted_server.h"
#include "tests/support/short_waits.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using tests::FailingNetwork;
using tests::readBytes;
using tests::RefusingPort;
using tests::Reply;
using tests::ScriptedServer;
using tests::writeBytes;
using Lines = std::vector<std::string>;

Lines logLines() {
  return tests::readLogLines();
}

void writeList(const std::string& url) {
  std::filesystem::create_directories("repositories");
  writeBytes("repositories/repositories.list", url + "\r\n");
}

// The system clock, noting whether a Qt application existed while the module read it, that is
// while the catalogue was loading.
class WatchingClock final : public Clock {
 public:
  std::int64_t milliseconds() override {
    sawApplication |= QCoreApplication::instance() != nullptr;
    return systemClock().milliseconds();
  }
  std::int64_t dateSeconds() override { return systemClock().dateSeconds(); }
  std::int64_t toDateSeconds(std::int64_t utc) override { return systemClock().toDateSeconds(utc); }
  bool sawApplication = false;
};

const Lines kPresentationLog = {
    "repository::registerListGadget(0)",
    "repository::loadRepositoryList() - generate _columns",
    "repository::loadRepositoryList() - new column: {Mod Name} of width {240}",
    "repository::loadRepositoryList() - new column: {Version} of width {60}",
    "repository::loadRepositoryList() - new column: {Author} of width {100}",
    "repository::loadRepositoryList() - new column: {State} of width {60}",
    "repository::loadRepositoryList() - new column: {Tags} of width {200}",
    "repository::loadRepositoryList() - new column: {Downloads} of width {60}",
    "repository::loadRepositoryList() - new column: {Likes} of width {40}",
    "repository::registerThumbGadget(3)",
};

const std::string kDefaultColumnsFile =
    "[\r\n"
    "  {\r\n    \"width\": 240,\r\n    \"name\" : \"name\"\r\n  },\r\n"
    "  {\r\n    \"width\": 60,\r\n    \"name\" : \"version\"\r\n  },\r\n"
    "  {\r\n    \"width\": 100,\r\n    \"name\" : \"author_name\"\r\n  },\r\n"
    "  {\r\n    \"width\": 60,\r\n    \"name\" : \"state\"\r\n  },\r\n"
    "  {\r\n    \"width\": 200,\r\n    \"name\" : \"tags_string\"\r\n  },\r\n"
    "  {\r\n    \"width\": 60,\r\n    \"name\" : \"downloads\"\r\n  },\r\n"
    "  {\r\n    \"width\": 40,\r\n    \"name\" : \"likes\"\r\n  }\r\n"
    "]";

// The index of the first log line after the catalogue has loaded.
std::size_t endOfLoading(const Lines& log) {
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].rfind("repository::loadRepositoryList() - finished loading repositories in ", 0) ==
        0)
      return i + 1;
  return log.size();
}

TEST(Startup, LoadsTheCatalogueThenBuildsFillsAndRunsTheWindowUntilItCloses) {
  tests::TemporaryWorkingDirectory directory;
  ScriptedServer server({{"/mods.json", Reply::ok(R"({"mods":[{"name":"One","changed":3},
                                                              {"name":"Two","changed":2},
                                                              {"name":"Three","changed":1}]})")},
                         {"/locale.json", Reply::ok("{}")}});
  server.setReply("/", Reply::ok(R"({"repository":{"name":"Loopback"},"mods":{"url":")" +
                                 toUtf8(server.url("/mods.json")) + R"("},"locale":{"url":")" +
                                 toUtf8(server.url("/locale.json")) + R"("}})"));
  writeList(toUtf8(server.url("/")));

  WatchingClock clock;
  StartupOptions options;
  options.environment.clock = &clock;
  options.environment.http = tests::kShortWaits;
  std::vector<std::string> shown;
  Lines logWhenShown;
  options.beforeEventLoop = [&](MainWindow& window) {
    for (int row = 0; row < window.listModel().rowCount(); ++row)
      shown.push_back(toUtf8(cellOf(window.listModel().rowText(row), 0)));
    logWhenShown = logLines();
    EXPECT_TRUE(window.isVisible());
    QTimer::singleShot(0, &window, [&window] { window.close(); });
  };
  EXPECT_EQ(runTestWindow(options), 0);

  EXPECT_FALSE(clock.sawApplication);
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"One", "Two", "Three"}));
  const Lines log = logLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "repository::loadRepositoryList()");
  EXPECT_EQ(Lines(log.begin() + static_cast<std::ptrdiff_t>(endOfLoading(log)), log.end()),
            kPresentationLog);
  EXPECT_EQ(log, logWhenShown);  // the loop and the shutdown write nothing
  EXPECT_EQ(readBytes("columns.json"), kDefaultColumnsFile);
}

TEST(Startup, EndsWithStatusZeroBeforeAnyWindowWithoutAWindowSystem) {
  tests::TemporaryWorkingDirectory directory;
  RefusingPort refusing;
  writeList("http://127.0.0.1:" + std::to_string(refusing.port()) + "/");
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    ::unsetenv(name);
  bool called = false;
  StartupOptions options;
  options.beforeEventLoop = [&](MainWindow&) { called = true; };
  EXPECT_EQ(runTestWindow(options), 0);
  EXPECT_FALSE(called);
  const Lines log = logLines();
  EXPECT_EQ(endOfLoading(log), log.size());  // loaded, and nothing after
  EXPECT_NE(endOfLoading(log), 0u);
  EXPECT_FALSE(std::filesystem::exists("columns.json"));
}

TEST(Startup, EndsWithStatusZeroWhenNetworkingCannotStart) {
  tests::TemporaryWorkingDirectory directory;
  FailingNetwork network;
  StartupOptions options;
  options.environment.network = &network;
  EXPECT_EQ(runTestWindow(options), 0);
  EXPECT_EQ(logLines(), Lines{"repository::init() - ERROR initializing network"});
  EXPECT_TRUE(std::filesystem::is_regular_file("repositories/repositories.list"));
  EXPECT_FALSE(std::filesystem::exists("columns.json"));
}

// The program itself, as `make run` starts it where no window can open: it ends at once with
// status 0 and says nothing, whether no display is named or the named one cannot be reached.
TEST(Startup, TheProgramEndsQuietlyWithStatusZeroWhereNoWindowCanOpen) {
  const struct {
    const char* name;
    const char* environment;
  } cases[] = {
      {"no display", "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"},
      {"an X display that is not there", "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:9753"},
      {"the X platform named without a display",
       "-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::TemporaryWorkingDirectory directory;
    RefusingPort refusing;
    writeList("http://127.0.0.1:" + std::to_string(refusing.port()) + "/");
    const std::string command =
        std::string("env ") + c.environment + " " + REPOSITORY_TEST_PROGRAM + " >said 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readBytes("said"), "");
    const Lines log = logLines();
    EXPECT_NE(endOfLoading(log), 0u);
    EXPECT_EQ(endOfLoading(log), log.size());
    EXPECT_FALSE(std::filesystem::exists("columns.json"));
  }
}

// A limit on the size of the files the process writes works like a full disk: the program is not
// ended by it, and the log keeps whole lines only.
TEST(Startup, TheProgramGoesOnWhenItMayWriteNoMore) {
  tests::TemporaryWorkingDirectory directory;
  RefusingPort refusing;
  writeList("http://127.0.0.1:" + std::to_string(refusing.port()) + "/");
  const std::string earlier(1000, 'x');
  writeBytes("output.log", earlier + "\r\n");
  const std::string command = std::string("sh -c 'ulimit -f 1; exec env -u DISPLAY -u ") +
                              "WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + REPOSITORY_TEST_PROGRAM +
                              "' >said 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = readBytes("output.log");
  ASSERT_LE(log.size(), 1024u);
  EXPECT_EQ(log.substr(0, earlier.size() + 2), earlier + "\r\n");
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");  // whole lines only
}

}  // namespace
}  // namespace repository
