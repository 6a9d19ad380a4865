#pragma once
// Handing a mod's web page to the user's browser. Only http:// and https:// addresses go out: a
// catalogue from the network must not be able to start a local program or open a local file
// through a double click.

#include "repository/platform/text.h"

namespace repository {

// Whether `url` starts with "http://" or "https://" (the scheme in any case) and names something
// after it.
bool isWebUrl(TextView url);

// Hands an address to the desktop without waiting for it; the outcome is not looked at. Tests
// put a recording one in its place so that no browser starts.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void openUrl(TextView url) = 0;
};

}  // namespace repository
