#pragma once
// The test window as start-up builds it, over a module whose catalogue holds the given mods, in a
// temporary working directory. The loop's actions are recorded in order and then carried out by
// the module; double-clicked addresses that pass go to a recording opener, so no browser starts.

#include <QCoreApplication>
#include <QTest>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/module_actions.h"
#include "app/qt_gui.h"
#include "app/startup.h"
#include "app/url_opener.h"
#include "repository/repository.h"
#include "tests/fakes/recording_actions.h"
#include "tests/support/records.h"
#include "tests/support/working_directory.h"

namespace repository::tests {

// A mod named `name` with the thumbnail "http://127.0.0.1:1/t/<name>.png" and the page
// "http://127.0.0.1:1/m/<name>".
inline PlainMod namedMod(const std::string& name) {
  PlainMod m;
  m.name = fromUtf8(name);
  m.thumbnail = fromUtf8("http://127.0.0.1:1/t/" + name + ".png");
  m.url = fromUtf8("http://127.0.0.1:1/m/" + name);
  return m;
}

struct TestWindow {
  explicit TestWindow(const std::vector<PlainMod>& mods) {
    module.log().setLogFile(u"output.log");
    module.init();
    module.modRepositories().store(u"http://127.0.0.1:1/mods.json", repositoryOf(mods));
    presentCatalogue(module, gui, window);
    window.attachLoop(&loop);
    static_cast<void>(QTest::qWaitForWindowExposed(&window));
  }
  ~TestWindow() { window.attachLoop(nullptr); }

  ListView& list() { return *window.listView(); }
  // The centre of a row's first cell, in the list's viewport.
  QPoint rowCentre(int row) { return list().visualRect(window.listModel().index(row, 0)).center(); }
  void clickRow(int row, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(list().viewport(), button, {}, rowCentre(row));
  }
  // The first cells of the rows shown.
  std::vector<std::string> names() {
    std::vector<std::string> shown;
    for (int row = 0; row < window.listModel().rowCount(); ++row)
      shown.push_back(toUtf8(cellOf(window.listModel().rowText(row), 0)));
    return shown;
  }

  TemporaryWorkingDirectory directory;
  Calls calls;
  QtGui gui;
  Repository module{Environment{.gui = &gui}};
  RecordingOpener opener{calls};
  ModuleActions moduleActions{module, opener};
  RecordingActions actions{calls, moduleActions};
  MainWindow window;
  EventLoop loop{window, actions};
};

}  // namespace repository::tests
