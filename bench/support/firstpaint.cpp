#include "firstpaint.h"

#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <ctime>

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

FirstPaintProbe::FirstPaintProbe(QWidget *window, std::function<void()> thenCall)
    : QObject(window)
    , then(std::move(thenCall))
{
    window->installEventFilter(this);
}

bool FirstPaintProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (!seen && event->type() == QEvent::Paint) {
        seen = true;
        watched->removeEventFilter(this);
        // The children are painted and the frame flushed within the same
        // repaint; a queued call (not a timer) runs once that is done.
        QMetaObject::invokeMethod(
            this, [this] { report(); }, Qt::QueuedConnection);
    }
    return false;
}

void FirstPaintProbe::report()
{
    std::printf("first-paint-ns %lld\n", static_cast<long long>(monotonicNanoseconds()));
    std::fflush(stdout);
    if (then)
        then();
}
