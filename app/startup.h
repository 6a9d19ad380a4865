#pragma once
// The test program from start to end: names the log, initialises the module, loads the whole
// catalogue, and only then opens the window, builds and registers its controls, fills the list
// and runs the event loop until the window is closed. Every way out returns the exit status 0.

#include <functional>

#include "app/url_opener.h"
#include "repository/repository.h"

namespace repository {

class MainWindow;
class QtGui;

struct StartupOptions {
  // Clocks, download waits and the network start; the GUI port is always the Qt one.
  Environment environment{};
  // Where double-clicked addresses go; null for the desktop's browser.
  UrlOpener* urlOpener = nullptr;
  // Called with the complete, filled window just before the event loop starts.
  std::function<void(MainWindow&)> beforeEventLoop;
};

// Whether a window system can be reached, judged from the environment before Qt is started: a
// platform named in QT_QPA_PLATFORM, or else an X11 or Wayland display. Null means unset.
bool windowSystemNamed(const char* qpaPlatform, const char* display, const char* waylandDisplay);

// The presentation phase of start-up, for a module whose catalogue has loaded: opens `window`
// and makes it the one `gui` refers to, creates the list view, reads, registers and writes back
// the columns, creates the other controls, registers the image view and fills the list with
// every mod. False when no column configuration parses; the program then ends.
bool presentCatalogue(Repository& module, QtGui& gui, MainWindow& window);

// Runs the program in the working directory; the exit status, always 0.
int runTestWindow(const StartupOptions& options = {});

}  // namespace repository
