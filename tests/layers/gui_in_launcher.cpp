// Must not build: the launcher has no QtGui, even through the module path.
#include <QtGui/QColor>

QColor makeColor()
{
    return QColor(Qt::red);
}
