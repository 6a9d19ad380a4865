#pragma once
// The event loop's actions carried out by the catalogue module and the desktop: refilling the
// list, showing a thumbnail, and opening a mod's page, which only web addresses reach.

#include "app/event_loop.h"
#include "app/url_opener.h"
#include "repository/repository.h"

namespace repository {

class ModuleActions final : public LoopActions {
 public:
  // Both must outlive the actions.
  ModuleActions(Repository& module, UrlOpener& opener) : module_(module), opener_(opener) {}

  void filterMods(TextView text) override;
  void displayThumbnail(TextView url) override;
  // Anything but an http:// or https:// address is ignored like an empty one, without a trace.
  void openUrl(TextView url) override;

 private:
  Repository& module_;
  UrlOpener& opener_;
};

}  // namespace repository
