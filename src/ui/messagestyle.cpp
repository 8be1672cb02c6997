/*
 * Replaces the widget's style sheet with a red-text rule for its runtime class.
 */
#include "ui/messagestyle.h"

#include <QWidget>

void showAsError(QWidget *widget)
{
    widget->setStyleSheet(QStringLiteral("%1 { color : red; }")
                              .arg(QLatin1String(widget->metaObject()->className())));
}
