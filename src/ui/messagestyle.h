#pragma once

class QWidget;

// Paints a message widget's text red, as every error line of Nudora's
// windows is (a label, or the status bar).
void showAsError(QWidget *widget);
