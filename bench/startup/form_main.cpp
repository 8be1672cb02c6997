// Yardstick: the application's main-window form built from its .ui file and
// shown, with no settings, no device and no picture.

#include "firstpaint.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    Ui::MainWindow form;
    form.setupUi(&window);
    FirstPaintProbe probe(&window, [] { QCoreApplication::quit(); });
    window.show();
    return application.exec();
}
