/*
 * Forwards each loop action to the module's filter or thumbnail part, and only addresses that
 * isWebUrl accepts to the opener.
 */
#include "app/module_actions.h"

namespace repository {

void ModuleActions::filterMods(TextView text) {
  module_.filter().filterMods(text);
}

void ModuleActions::displayThumbnail(TextView url) {
  module_.thumbnails().displayThumbnail(url);
}

void ModuleActions::openUrl(TextView url) {
  if (isWebUrl(url)) opener_.openUrl(url);
}

}  // namespace repository
