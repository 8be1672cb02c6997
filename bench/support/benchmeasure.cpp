#include "benchmeasure.h"

#include "device/lightdevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>

#include <algorithm>
#include <ctime>
#include <thread>

QByteArray lightReportFor(const QColor &color)
{
    const LightDevice::Report bytes = LightDevice::colorReport(
        static_cast<unsigned char>(color.red()), static_cast<unsigned char>(color.green()),
        static_cast<unsigned char>(color.blue()), 0);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

long procField(const QString &file, const QByteArray &field)
{
    QFile status(file);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.hasExpired(timeout.count()))
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[size_t(share * double(values.size() - 1) + 0.5)];
}

bool TimerEventCount::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Timer)
        ++events;
    return false;
}

void idleFor(std::chrono::seconds period)
{
    bool over = false;
    std::thread sleeper([&over, period] {
        std::this_thread::sleep_for(period);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&over] { over = true; });
    });
    while (!over)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    sleeper.join();
}
