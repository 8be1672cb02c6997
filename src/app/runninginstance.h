#pragma once

#include "instance/instancemessage.h"

#include <QString>

#include <memory>

class InstanceServer;
class MainWindow;

// The instance of Nudora that runs for this user: the main window, and the
// local server through which later starts hand it their requests. Needs a
// QApplication; the caller holds the instance lock.
class RunningInstance
{
public:
    // Builds the window, and listens under `serverName` once the window has
    // painted for the first time (see runAfterFirstPaint).
    explicit RunningInstance(const QString &serverName);
    ~RunningInstance();

    MainWindow &window() { return *mainWindow; }

    // Carries out a request on the window, as the window's own controls would.
    InstanceReply carryOut(const InstanceRequest &request);

private:
    // Makes the server and listens under `serverName`.
    void listen(const QString &serverName);

    // Destroyed in reverse order: the server (null until the window has
    // painted), which calls into the window, goes first.
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<InstanceServer> server;
};
