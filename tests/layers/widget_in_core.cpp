// Must not build: the core has no QtWidgets.
#include <QtWidgets/QWidget>

QWidget *makeWidget()
{
    return new QWidget;
}
