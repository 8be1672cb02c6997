#pragma once

#include "instance/instancemessage.h"

#include <QString>

#include <functional>

class MainWindow;

// The running instance's whole run, which main() hands to runNudora() as the
// way to become the instance (see launcher/launcher.h): turns on high-DPI scaling,
// builds the QApplication, refuses a --status that names no stored status
// (exit code 2), then runApplication(). The caller holds the instance lock; `argc` and `argv`
// outlive the call.
int runInstance(int &argc, char **argv, const InstanceRequest &request, const QString &serverName,
                bool inTray);

// The running instance's start-up, shared by runInstance() and the start-up
// benchmark: builds the main window with its icon, carries out `request`
// (checked already), shows the window (with `inTray`, only where it can be
// kept in the tray: MainWindow::showAtStart) and runs the event loop until the
// application quits; the local server listens under `serverName` once the
// window has painted first (or half a second later). `beforeShow`, when given,
// sees the built window just before it is shown. Needs the QApplication to
// exist; returns the event loop's exit code.
int runApplication(const QString &serverName, const InstanceRequest &request = {},
                   bool inTray = false, const std::function<void(MainWindow &)> &beforeShow = {});
