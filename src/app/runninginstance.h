#pragma once

#include "instance/instancemessage.h"

#include <QString>

#include <memory>

class InstanceServer;
class MainWindow;
class NudoraCore;

// The instance of Nudora that runs for this user: the core, the main window,
// and the local server through which later starts hand it their requests.
// Needs a QApplication; the caller holds the instance lock.
class RunningInstance
{
public:
    // Builds and starts the core — a --status in `startRequest` naming a
    // stored status is the first status shown, else status 1 —, then the
    // window, and listens under `serverName` once the window has painted for
    // the first time (see runAfterFirstPaint).
    explicit RunningInstance(const QString &serverName, const InstanceRequest &startRequest = {});
    ~RunningInstance();

    NudoraCore &core() { return *nudoraCore; }
    // The status the start request made the first one shown; 0 for none.
    int firstStatus() const { return startStatus; }
    MainWindow &window() { return *mainWindow; }

    // Carries out a request on the core (the window for Show and Quit), as
    // the window's own controls would.
    InstanceReply carryOut(const InstanceRequest &request);

private:
    // Makes the server and listens under `serverName`.
    void listen(const QString &serverName);

    // Destroyed in reverse order: the server (null until the window has
    // painted), which calls into the window and the core, goes first.
    std::unique_ptr<NudoraCore> nudoraCore;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<InstanceServer> server;
    int startStatus = 0;
};
