#include "testwindow.h"

#include "control/statuscontroller.h"

#include <QDeadlineTimer>
#include <QTest>

StartedCore::StartedCore(int firstStatus)
    : startedCore(std::make_unique<NudoraCore>())
{
    startedCore->start(firstStatus);
    // The first report waits until the screen lock is known (a second at
    // most); tests look at the light after that.
    QDeadlineTimer deadline(3000);
    while (startedCore->controller().isLightHeld() && !deadline.hasExpired())
        QTest::qWait(5);
}

TestWindow::TestWindow(int firstStatus)
    : StartedCore(firstStatus)
    , MainWindow(*startedCore)
{}
