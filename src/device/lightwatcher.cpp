#include "device/lightwatcher.h"

#include <QTimer>

LightWatcher::LightWatcher(QObject *parent)
    : QObject(parent)
    , settleTimer(new QTimer(this))
{
    settleTimer->setSingleShot(true);
    // A coarse timer may fire 5 % late; the settle time is meant as given.
    settleTimer->setTimerType(Qt::PreciseTimer);
    settleTimer->setInterval(settleTime);
    connect(settleTimer, &QTimer::timeout, this, &LightWatcher::lightPluggedIn);
}

// Every plug-in starts the settle time again.
void LightWatcher::notePlugIn()
{
    settleTimer->start();
}

// An unplug also ends a settle in progress: a cable that bounces and ends
// unplugged brings no lightPluggedIn().
void LightWatcher::noteUnplug()
{
    settleTimer->stop();
    emit lightUnplugged();
}

#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)
LightWatcher *createLightWatcher(QObject *parent)
{
    return new LightWatcher(parent);
}
#endif
