/*
 * Sets two high-DPI attributes under Qt 5; under Qt 6 the function is empty.
 */
#include "ui/highdpi.h"

#include <QCoreApplication>

void enableHighDpi()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
}
