#pragma once

#include <functional>

class MainWindow;

// The application's start-up, shared by main() and the start-up benchmark:
// registers the status type, builds the main window with its icon, shows it
// and runs the event loop until the application quits. `beforeShow`, when
// given, sees the built window just before it is shown. Needs the
// QApplication to exist; returns the event loop's exit code.
int runApplication(const std::function<void(MainWindow &)> &beforeShow = {});
