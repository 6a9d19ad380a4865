#include "app/desktop_url_opener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace repository {

namespace {

class DesktopUrlOpener final : public UrlOpener {
 public:
  void openUrl(TextView url) override {
    QDesktopServices::openUrl(
        QUrl(QString::fromUtf16(url.data(), static_cast<qsizetype>(url.size()))));
  }
};

}  // namespace

UrlOpener& desktopUrlOpener() {
  static DesktopUrlOpener opener;
  return opener;
}

}  // namespace repository
