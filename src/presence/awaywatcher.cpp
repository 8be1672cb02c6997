#include "presence/awaywatcher.h"

AwayWatcher::AwayWatcher(QObject *parent)
    : QObject(parent)
{}

void AwayWatcher::noteReason(Reason reason, bool holds)
{
    const bool wasAway = isAway();
    if (holds)
        reasons |= reason;
    else
        reasons &= ~unsigned(reason);
    if (isAway() != wasAway)
        emit awayChanged(isAway());
}

void AwayWatcher::noteAvailable()
{
    if (isAvailable)
        return;
    isAvailable = true;
    emit availableChanged(true);
}

#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)
AwayWatcher *createAwayWatcher(QObject *parent)
{
    return new AwayWatcher(parent);
}
#endif
