#pragma once

#include "instance/instancemessage.h"

#include <QString>

#include <functional>

class MainWindow;

// The whole run of the program, as main() starts it: reads the command line,
// then either hands the request to the instance that runs for this user
// already (and prints its answer), or becomes that instance. A widget is built
// only once this process is sure to show the window.
//
// Exit codes: 0 done; 1 the request could not be carried out (not running,
// no answer, paused); 2 a bad argument, nothing changed.
int runNudora(int argc, char *argv[]);

// The running instance's start-up, shared by runNudora() and the start-up
// benchmark: registers the status type, builds the main window with its icon
// and the local server that listens under `serverName`, carries out `request`
// (checked already), shows the window and runs the event loop until the
// application quits. `beforeShow`, when given, sees the built window just
// before it is shown. Needs the QApplication to exist; returns the event
// loop's exit code.
int runApplication(const QString &serverName, const InstanceRequest &request = {},
                   const std::function<void(MainWindow &)> &beforeShow = {});
