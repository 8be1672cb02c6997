#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the application's log lines while it lives (and still prints them).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    QStringList lines() const;
    bool contains(const QString &text) const;
    // Whether a line of this level, logged under this category ("default"
    // for plain qDebug() and the like), contains text.
    bool contains(QtMsgType type, const QString &category, const QString &text) const;
    // Every line ever captured in this process, for whole-suite checks.
    static QStringList allLines();
    // Of allLines(), those that contain any of the texts (a secret that must
    // never be logged).
    static QStringList allLinesContainingAny(const QStringList &texts);

private:
    QtMessageHandler previous;
};
