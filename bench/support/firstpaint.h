#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>

class QWidget;

// CLOCK_MONOTONIC in nanoseconds, the clock of Python's time.monotonic_ns(),
// so that a launcher can subtract its own spawn time.
qint64 monotonicNanoseconds();

// Watches a window for its first paint. Once the first paint event of the
// window and the rest of that repaint have been handled, prints
// "first-paint-ns <monotonic ns>" on stdout and calls `then`.
class FirstPaintProbe : public QObject
{
public:
    FirstPaintProbe(QWidget *window, std::function<void()> then);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report();

    std::function<void()> then;
    bool seen = false;
};
