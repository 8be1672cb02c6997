#pragma once

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

// Measuring helpers of the benchmark programs that time a source of status
// to the light report and read their own memory and CPU time.

// The report the light is sent for color at full brightness.
QByteArray lightReportFor(const QColor &color);

// A field of a /proc file of this process ("status", "smaps_rollup", a
// task's status), in its own unit; -1 when it cannot be read.
long procField(const QString &file, const QByteArray &field);

// The CPU time this process has used, in milliseconds.
double processCpuMs();

// Runs the event loop until done() or the time-out; false on the time-out.
bool waitFor(const std::function<bool()> &done,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The value at `share` (0 the smallest, 0.5 the median, 1 the largest).
double percentile(std::vector<double> values, double share);

// Counts the timer events the thread's objects receive while installed as
// the application's event filter.
class TimerEventCount : public QObject
{
public:
    int events = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Runs the event loop for `period`. The end comes from a sleeping thread, so
// the wait arms no timer; it wakes the main thread once.
void idleFor(std::chrono::seconds period);
