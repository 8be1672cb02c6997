#include "testwindow.h"

StartedCore::StartedCore(int firstStatus)
    : startedCore(std::make_unique<NudoraCore>())
{
    startedCore->start(firstStatus);
}

TestWindow::TestWindow(int firstStatus)
    : StartedCore(firstStatus)
    , MainWindow(*startedCore)
{}
