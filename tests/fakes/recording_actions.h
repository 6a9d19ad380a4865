#pragma once
// The event loop's actions and the browser, recorded: every call becomes "name(argument)" in one
// list of calls, in the order made, so that a test can check what the loop asked for and what
// actually went out to the browser.

#include <string>
#include <vector>

#include "app/event_loop.h"
#include "app/url_opener.h"

namespace repository::tests {

using Calls = std::vector<std::string>;

inline std::string call(const char* name, TextView argument) {
  return std::string(name) + "(" + toUtf8(argument) + ")";
}

// A browser that records the addresses it is handed as "openUrl(<url>)".
class RecordingOpener final : public UrlOpener {
 public:
  explicit RecordingOpener(Calls& calls) : calls_(calls) {}
  void openUrl(TextView url) override { calls_.push_back(call("openUrl", url)); }

 private:
  Calls& calls_;
};

// Alone, it records all three actions. In front of `next` it records the refills and thumbnails
// and hands every action on; what `next` opens is for its own opener to record.
class RecordingActions final : public LoopActions {
 public:
  explicit RecordingActions(Calls& calls) : calls_(calls) {}
  RecordingActions(Calls& calls, LoopActions& next) : calls_(calls), next_(&next) {}

  void filterMods(TextView text) override {
    calls_.push_back(call("filterMods", text));
    if (next_) next_->filterMods(text);
  }
  void displayThumbnail(TextView url) override {
    calls_.push_back(call("displayThumbnail", url));
    if (next_) next_->displayThumbnail(url);
  }
  void openUrl(TextView url) override {
    if (next_)
      next_->openUrl(url);
    else
      calls_.push_back(call("openUrl", url));
  }

 private:
  Calls& calls_;
  LoopActions* next_ = nullptr;
};

}  // namespace repository::tests
