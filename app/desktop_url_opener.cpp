// The desktop's URL handler through Qt, which starts the handler detached and does not wait.

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "app/url_opener.h"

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
