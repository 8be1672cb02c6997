// Yardstick: an empty main window, the floor the toolkit sets.

#include "firstpaint.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    FirstPaintProbe probe(&window, [] { QCoreApplication::quit(); });
    window.show();
    return application.exec();
}
