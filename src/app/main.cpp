#include "status/status.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // Statuses are read from settings.ini while the window is built, so the
    // type and its stream operators must be registered first.
    registerStatusType();
    QApplication application(argc, argv);
    int exitCode = 0;
    {
        MainWindow window;
        window.setWindowIcon(QIcon(QStringLiteral(":/icons/nudora-256.png")));
        window.show();
        exitCode = application.exec();
    }
    return exitCode;
}
