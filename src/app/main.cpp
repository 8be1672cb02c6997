#include "app/startup.h"
#include "ui/highdpi.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    enableHighDpi();
    QApplication application(argc, argv);
    return runApplication();
}
