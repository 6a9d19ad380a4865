// The event loop's decisions with plain fakes: no GUI toolkit is linked into this test.

#include "app/event_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/module_actions.h"
#include "app/url_opener.h"
#include "repository/catalogue/records.h"
#include "repository/repository.h"
#include "tests/fakes/recording_actions.h"
#include "tests/support/records.h"
#include "tests/support/working_directory.h"

namespace repository {
namespace {

using tests::Calls;
using tests::RecordingActions;
using tests::RecordingOpener;

// A mod that carries only a thumbnail and a URL, the two fields that the loop's actions read.
tests::PlainMod modOf(const char* thumbnail, const char* url) {
  tests::PlainMod m;
  m.thumbnail = fromUtf8(thumbnail);
  m.url = fromUtf8(url);
  return m;
}

// The test writes selected, rows and text directly before each event; only setSearchText records a
// call, so the expected calls show when the clear button emptied the field.
class FakeWindow final : public LoopWindow {
 public:
  explicit FakeWindow(Calls& calls) : calls_(calls) {}

  int selectedRow() override { return selected; }
  // Returns null for negative or out-of-range rows, which is what the cases with row -1 and row 7
  // rely on to produce no action.
  const mod* rowItem(int row) override {
    return row >= 0 && static_cast<std::size_t>(row) < rows.mods.size() ? &rows.mods[row] : nullptr;
  }
  Text searchText() override { return text; }
  void setSearchText(TextView value) override {
    text = Text(value);
    calls_.push_back("setSearchText(" + toUtf8(value) + ")");
  }

  // Two rows with thumbnails and URLs and a third with both empty, for the case that shows an
  // empty thumbnail.
  repo_mods rows =
      tests::repositoryOf({modOf("t0", "http://a/0"), modOf("t1", "http://a/1"), modOf("", "")});
  int selected = -1;
  Text text;

 private:
  Calls& calls_;
};

// One event, after the user (or anything else) has left the field holding `text` and the list
// with `selected` as its selected row.
struct Step {
  Event event;
  // Left as nullopt, the step keeps whatever text the field held after the previous step.
  std::optional<Text> text = std::nullopt;
  int selected = -1;
};

Event fieldChange() {
  return Event::control(kSearchField, kChange);
}

// Each case lists the recorded calls in order: the action for the event comes first, then
// filterMods when the field's text differs from the last text filtered, and equal text means no
// refilter.
TEST(EventLoop, ActsOnEachEventAndRefiltersAfterItWhenTheTextChanged) {
  const struct {
    const char* name;
    std::vector<Step> steps;
    Calls calls;
  } cases[] = {
      {"typing a then b",
       {{fieldChange(), u"a"}, {fieldChange(), u"ab"}},
       {"filterMods(a)", "filterMods(ab)"}},
      {"deleting both again",
       {{fieldChange(), u"ab"}, {fieldChange(), u"a"}, {fieldChange(), u""}},
       {"filterMods(ab)", "filterMods(a)", "filterMods()"}},
      {"a change of case alone",
       {{fieldChange(), u"a"}, {fieldChange(), u"A"}},
       {"filterMods(a)", "filterMods(A)"}},
      {"a change of blanks alone",
       {{fieldChange(), u"a"}, {fieldChange(), u"a "}},
       {"filterMods(a)", "filterMods(a )"}},
      {"a pasted text", {{fieldChange(), u"dragon armor"}}, {"filterMods(dragon armor)"}},
      {"focus and other events with the text unchanged",
       {{fieldChange()}, {Event::other()}, {Event::control(kImageView, kChange)}},
       {}},
      {"a text change noticed after an event of another kind",
       {{Event::other(), u"x"}},
       {"filterMods(x)"}},
      {"clear button on an empty field", {{Event::control(kClearButton, 0)}}, {"setSearchText()"}},
      {"clear button on abc refills in the same turn",
       {{fieldChange(), u"abc"}, {Event::control(kClearButton, 0)}},
       {"filterMods(abc)", "setSearchText()", "filterMods()"}},
      {"clear button, whatever its event type",
       {{fieldChange(), u"abc"}, {Event::control(kClearButton, kChange)}},
       {"filterMods(abc)", "setSearchText()", "filterMods()"}},
      {"selection of a row",
       {{Event::control(kListView, kChange), std::nullopt, 1}},
       {"displayThumbnail(t1)"}},
      {"selection moving over rows",
       {{Event::control(kListView, kChange), std::nullopt, 0},
        {Event::control(kListView, kChange), std::nullopt, 1}},
       {"displayThumbnail(t0)", "displayThumbnail(t1)"}},
      {"a row whose thumbnail is empty",
       {{Event::control(kListView, kChange), std::nullopt, 2}},
       {"displayThumbnail()"}},
      {"selection lost", {{Event::control(kListView, kChange), std::nullopt, -1}}, {}},
      {"double click on the selected row",
       {{Event::control(kListView, kLeftDoubleClick), std::nullopt, 0}},
       {"openUrl(http://a/0)"}},
      {"double click with no row selected", {{Event::control(kListView, kLeftDoubleClick)}}, {}},
      {"a selected row the list does not hold",
       {{Event::control(kListView, kLeftDoubleClick), std::nullopt, 7}},
       {}},
      {"other list view events",
       {{Event::control(kListView, 5), std::nullopt, 0},
        {Event::control(kListView, 1), std::nullopt, 0}},
       {}},
      {"the action before the comparison",
       {{Event::control(kListView, kLeftDoubleClick), u"q", 1}},
       {"openUrl(http://a/1)", "filterMods(q)"}},
      {"events of unknown controls", {{Event::control(7, kLeftDoubleClick), std::nullopt, 0}}, {}},
  };
  // A new window, recorder and loop for each case, so the last filtered text starts fresh and the
  // window's and actions' calls go into one shared list in their true order.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Calls calls;
    FakeWindow window(calls);
    RecordingActions actions(calls);
    EventLoop loop(window, actions);
    for (const Step& step : c.steps) {
      // The field and the selection are changed before the event is handled, as if the user had
      // already edited them when the event arrives.
      if (step.text) window.text = *step.text;
      window.selected = step.selected;
      // Every event other than a close request returns true, which keeps the loop running.
      EXPECT_TRUE(loop.handle(step.event));
    }
    EXPECT_EQ(calls, c.calls);
    // Whatever a case did, the loop ends with the field's own text remembered, so the next event
    // refilters nothing until that text changes again.
    EXPECT_EQ(loop.lastFilteredText(), window.text);
  }
}

// A close request returns false and records nothing, even though the field holds text the loop
// never filtered.
TEST(EventLoop, EndsAtTheCloseRequestWithoutComparingTheText) {
  Calls calls;
  FakeWindow window(calls);
  RecordingActions actions(calls);
  EventLoop loop(window, actions);
  window.text = u"typed just before";
  EXPECT_FALSE(loop.handle(Event::closeRequest()));
  EXPECT_TRUE(calls.empty());
}

// Only an ASCII scheme of http or https, in any case, followed by "://" and at least one more
// character counts; a leading blank or quote, another scheme, or a non-ASCII letter that resembles
// one all fail.
TEST(WebUrl, OnlyHttpAndHttpsAddressesGoToTheDesktop) {
  const struct {
    const char16_t* url;
    bool web;
  } cases[] = {
      {u"http://example.org/mod/1", true},
      {u"https://example.org/mod/1", true},
      {u"HTTP://EXAMPLE.ORG/", true},
      {u"hTtPs://x", true},
      {u"", false},
      {u"http://", false},
      {u"https:", false},
      {u"http:/example.org", false},
      {u"file:///etc/passwd", false},
      {u"javascript:alert(1)", false},
      {u"/usr/bin/xterm", false},
      {u"calc.exe", false},
      {u" http://example.org/", false},
      {u"\"http://example.org/\"", false},
      {u"ftp://example.org/", false},
      {u"httpx://example.org/", false},
      {u"\u0130ttp://example.org/", false},  // no case mapping beyond ASCII in a scheme
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.url));
    EXPECT_EQ(isWebUrl(c.url), c.web);
  }
}

// openUrl hands on only web addresses, unchanged even with blanks and quotes, and drops the rest;
// the log file is configured but never created, so a dropped URL writes no log line either.
TEST(ModuleActions, OpensWebAddressesUnchangedAndIgnoresTheRestWithoutATrace) {
  tests::TemporaryWorkingDirectory directory;
  Repository module;
  module.log().setLogFile(u"output.log");
  Calls calls;
  RecordingOpener opener(calls);
  ModuleActions actions(module, opener);
  for (const TextView url :
       {TextView(u""), TextView(u"file:///etc/passwd"), TextView(u"javascript:alert(1)"),
        TextView(u"/bin/sh"), TextView(u"HTTPS://Example.org/a b?c=\"d\"")})
    actions.openUrl(url);
  EXPECT_EQ(calls, Calls{"openUrl(HTTPS://Example.org/a b?c=\"d\")"});
  EXPECT_FALSE(std::filesystem::exists("output.log"));
}

}  // namespace
}  // namespace repository
