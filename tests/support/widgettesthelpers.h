#pragma once

// Helpers shared by the widget tests: finding widgets by object name,
// answering the colour dialog and building the light's expected reports.

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QColor>
#include <QObject>
#include <QString>

class QPushButton;
class QWidget;

template <typename T> T *child(const QObject *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

// The top-level widgets of class T, for windows the code under test opens
// without a parent.
template <typename T> QList<T *> topLevelWindows()
{
    QList<T *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<T *>(widget))
            windows.append(window);
    }
    return windows;
}

struct ColorDialogSeen {
    bool opened = false;
    QColor initial;
    QObject *parent = nullptr;
    QString title;
    int options = -1;
};

// Clicks `button` and answers the colour dialog it opens: accepts `choice`,
// or, when `choice` is invalid, moves the dialog to another colour and cancels.
ColorDialogSeen answerColorDialog(QPushButton *button, const QColor &choice);

// The 65 bytes the light receives for a colour.
QByteArray colorReportBytes(int red, int green, int blue);

// The colour a widget's background is painted with.
QColor backgroundColor(const QWidget *widget);
