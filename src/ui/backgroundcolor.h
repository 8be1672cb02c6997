#pragma once

class QColor;
class QPalette;
class QWidget;

// Paints `widget` in a solid colour at once: a copy of `basePalette` with the
// colour as the window background in every colour group. An invalid colour
// leaves the widget as it is.
void paintBackground(QWidget *widget, const QPalette &basePalette, const QColor &color);
