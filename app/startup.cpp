#include "app/startup.h"

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "app/desktop_url_opener.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/module_actions.h"
#include "app/qt_gui.h"
#include "repository/working_directory.h"

namespace repository {

namespace {

bool isSet(const char* value) {
  return value && *value;
}

// Qt ends the process through a fatal message when its platform plugin cannot start (a display
// named but not reachable). While the application is being created, that becomes the quiet end
// with status 0 that a window that cannot be opened calls for, and the plugin's complaints on
// the way are dropped: the program shows no message for it.
void quietPlatformStart(QtMsgType type, const QMessageLogContext&, const QString&) {
  if (type == QtFatalMsg) std::_Exit(0);
}

std::unique_ptr<QApplication> startWindowSystem() {
  if (!windowSystemNamed(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                         std::getenv("WAYLAND_DISPLAY")))
    return nullptr;
  // QApplication keeps references to both for its whole life.
  static int argc = 1;
  static char name[] = "repository-test";
  static char* argv[] = {name, nullptr};
  const QtMessageHandler previous = qInstallMessageHandler(quietPlatformStart);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previous);
  return application;
}

}  // namespace

bool windowSystemNamed(const char* qpaPlatform, const char* display, const char* waylandDisplay) {
  return isSet(qpaPlatform) || isSet(display) || isSet(waylandDisplay);
}

bool presentCatalogue(Repository& module, QtGui& gui, MainWindow& window) {
  window.open();
  gui.setWindow(&window);

  window.createListView();
  ColumnView& columns = module.columnView();
  columns.createColumns();
  if (!columns.loadColumns()) return false;
  module.filter().registerWindow(kWindow);
  columns.registerListGadget(kListView, columns.columns());
  columns.saveColumns();

  window.createSearchControls();
  module.thumbnails().registerThumbGadget(kImageView);
  module.filter().filterMods(u"");
  return true;
}

int runTestWindow(const StartupOptions& options) {
  // Destroyed in reverse order: the loop, the window, the application, the module, the port.
  QtGui gui;
  Environment environment = options.environment;
  environment.gui = &gui;
  Repository module(environment);

  // A write past the process's file-size limit then fails as on a full disk, which every writer
  // handles (the log cuts its line back, a replaced file stays as it was), instead of ending the
  // program.
  std::signal(SIGXFSZ, SIG_IGN);
  module.log().setLogFile(kLogFile);
  if (!module.init()) return 0;
  module.catalogue().loadRepositoryList();

  const std::unique_ptr<QApplication> application = startWindowSystem();
  if (!application) return 0;
  MainWindow window;
  if (!presentCatalogue(module, gui, window)) return 0;

  ModuleActions actions(module, options.urlOpener ? *options.urlOpener : desktopUrlOpener());
  EventLoop loop(window, actions);
  window.attachLoop(&loop);
  if (options.beforeEventLoop) options.beforeEventLoop(window);
  QApplication::exec();
  window.attachLoop(nullptr);
  return 0;
}

}  // namespace repository
