/*
 * Fills a widget with one colour through its palette and repaints it immediately instead of
 * waiting for the event loop.
 */
#include "ui/backgroundcolor.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

void paintBackground(QWidget *widget, const QPalette &basePalette, const QColor &color)
{
    if (!color.isValid())
        return;
    QPalette palette = basePalette;
    palette.setBrush(QPalette::Window, QBrush(color));
    widget->setAutoFillBackground(true);
    widget->setPalette(palette);
    widget->repaint();
}
