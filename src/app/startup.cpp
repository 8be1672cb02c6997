#include "app/startup.h"

#include "status/status.h"
#include "ui/mainwindow.h"
#include "ui/pngicon.h"

#include <QApplication>

int runApplication(const std::function<void(MainWindow &)> &beforeShow)
{
    // Statuses are read from settings.ini while the window is built, so the
    // type and its stream operators must be registered first.
    registerStatusType();
    MainWindow window;
    // 64 pixels serve the title bar and the task bar; a larger picture would
    // only cost decoding time at every start.
    window.setWindowIcon(pngIcon(QStringLiteral(":/icons/nudora-64.png")));
    if (beforeShow)
        beforeShow(window);
    window.show();
    return QApplication::exec();
}
