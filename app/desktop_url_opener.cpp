/*
 * Hands web addresses to the desktop through QDesktopServices, using one function-local static
 * opener built on first use and shared by every caller.
 */
#include "app/desktop_url_opener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "app/qt_text.h"

namespace repository {

namespace {

class DesktopUrlOpener final : public UrlOpener {
 public:
  void openUrl(TextView url) override { QDesktopServices::openUrl(QUrl(toQString(url))); }
};

}  // namespace

UrlOpener& desktopUrlOpener() {
  static DesktopUrlOpener opener;
  return opener;
}

}  // namespace repository
