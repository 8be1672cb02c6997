#pragma once

#include "core/nudoracore.h"
#include "ui/mainwindow.h"

#include <memory>

// The core as the running instance builds and starts it, held ahead of the
// window (a base is built before, and destroyed after, the bases that follow).
class StartedCore
{
protected:
    explicit StartedCore(int firstStatus = 0);
    std::unique_ptr<NudoraCore> startedCore;
};

// A main window on a core of its own, started on the settings folder in
// effect: what a test opens where the application opens its window.
class TestWindow : private StartedCore, public MainWindow
{
public:
    explicit TestWindow(int firstStatus = 0);
    NudoraCore &core() { return *startedCore; }
};
