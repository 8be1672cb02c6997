#pragma once

#include "instance/instancemessage.h"

#include <QString>

#include <functional>

// Becomes the running instance in this process: receives the program's
// arguments, the request (checked already), the server name and whether
// --in-tray was given, and returns the exit code. The program's own is
// runInstance() (app/startup.h).
using InstanceStarter = std::function<int(int &argc, char **argv, const InstanceRequest &request,
                                          const QString &serverName, bool inTray)>;

// The whole run of the program, as main() starts it: reads the command line,
// then either hands the request to the instance that runs for this user
// already (and prints its answer), or becomes that instance through
// `startInstance`, holding the instance lock meanwhile. Builds no more than a
// QCoreApplication itself: no widget exists before this process is sure to
// show the window.
//
// Exit codes: 0 done; 1 the request could not be carried out (not running,
// no answer, paused, no instance lock can be made); 2 a bad argument,
// nothing changed.
int runNudora(int argc, char *argv[], const InstanceStarter &startInstance);
