#pragma once
// The desktop's handler for web addresses through Qt, which starts it detached (xdg-open and the
// like) and does not wait for it.

#include "app/url_opener.h"

namespace repository {

UrlOpener& desktopUrlOpener();

}  // namespace repository
