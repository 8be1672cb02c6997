#pragma once

#include <QMap>
#include <QObject>
#include <QtGlobal>

#include <thread>

class QWidget;

// Watches an idle window for a number of seconds: counts the timer events the
// whole GUI thread receives (and those of the window and its children), the
// timers registered on the window and its children at the start and the end,
// and the CPU time the process takes (CLOCK_PROCESS_CPUTIME_ID). Prints one
// JSON line, with the classes that received timer events, and quits the
// application. The end of the period comes from a
// sleeping thread, so the watch itself arms no timer.
class IdleWatch : public QObject
{
public:
    IdleWatch(QWidget *window, int seconds);
    ~IdleWatch() override;

    void start();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish();
    int registeredWindowTimers() const;
    bool belongsToWindow(QObject *object) const;

    QWidget *window;
    int seconds;
    std::thread sleeper;
    qint64 startCpuNs = 0;
    qint64 startWallNs = 0;
    int timersAtStart = 0;
    int timerEvents = 0;
    int windowTimerEvents = 0;
    // Timer events by the class of their receiver.
    QMap<QByteArray, int> receivers;
};
