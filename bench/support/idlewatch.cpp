#include "idlewatch.h"

#include "firstpaint.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

qint64 processCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

IdleWatch::IdleWatch(QWidget *watchedWindow, int idleSeconds)
    : window(watchedWindow)
    , seconds(idleSeconds)
{}

IdleWatch::~IdleWatch()
{
    if (sleeper.joinable())
        sleeper.join();
}

void IdleWatch::start()
{
    timersAtStart = registeredWindowTimers();
    QCoreApplication::instance()->installEventFilter(this);
    startWallNs = monotonicNanoseconds();
    startCpuNs = processCpuNanoseconds();
    sleeper = std::thread([this] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
    });
}

bool IdleWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Timer || event->type() == QEvent::ZeroTimerEvent) {
        ++timerEvents;
        ++receivers[QByteArray(watched->metaObject()->className())];
        if (belongsToWindow(watched))
            ++windowTimerEvents;
    }
    return false;
}

void IdleWatch::finish()
{
    const qint64 cpuNs = processCpuNanoseconds() - startCpuNs;
    const qint64 wallNs = monotonicNanoseconds() - startWallNs;
    QCoreApplication::instance()->removeEventFilter(this);
    QByteArray receiverList;
    for (auto it = receivers.cbegin(); it != receivers.cend(); ++it) {
        receiverList += (receiverList.isEmpty() ? "\"" : ", \"") + it.key() +
                        "\": " + QByteArray::number(it.value());
    }
    std::printf("{\"idle_seconds\": %.3f, \"cpu_ms\": %.3f, \"timer_events\": %d, "
                "\"timer_receivers\": {%s}, \"window_timer_events\": %d, "
                "\"window_timers_at_start\": %d, \"window_timers_at_end\": %d}\n",
                wallNs / 1e9, cpuNs / 1e6, timerEvents, receiverList.constData(), windowTimerEvents,
                timersAtStart, registeredWindowTimers());
    std::fflush(stdout);
    QCoreApplication::quit();
}

int IdleWatch::registeredWindowTimers() const
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    int count = dispatcher->registeredTimers(window).size();
    for (QObject *child : window->findChildren<QObject *>())
        count += dispatcher->registeredTimers(child).size();
    return count;
}

bool IdleWatch::belongsToWindow(QObject *object) const
{
    for (; object; object = object->parent()) {
        if (object == window)
            return true;
    }
    return false;
}
