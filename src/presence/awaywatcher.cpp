/*
 * Folds the reported reasons into one bit mask and turns its changes between zero and non-zero
 * into awayChanged(). The constructor's timer and the back-end both lead to noteReady(), which
 * lets the first of them through and ignores later ones.
 */
#include "presence/awaywatcher.h"

#include "presence/presencelog.h"

#include <QTimer>

AwayWatcher::AwayWatcher(QObject *parent)
    : QObject(parent)
{
    QTimer::singleShot(readyTimeout, this, &AwayWatcher::noteReady);
}

void AwayWatcher::noteReason(Reason reason, bool holds)
{
    // With SessionLocked and Sleeping both set the mask is 9; clearing Sleeping leaves 1, so the
    // user stays away and nothing is emitted.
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

void AwayWatcher::noteReady()
{
    if (readyNoted)
        return;
    readyNoted = true;
    if (!isAvailable)
        qCWarning(lcPresence) << "Cannot tell when the screen is locked: no source of the lock "
                                 "answered; the light stays on while it is.";
    emit ready();
}

#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)
namespace {

// Knows no source: ready at once, and never away.
class SilentAwayWatcher : public AwayWatcher
{
public:
    explicit SilentAwayWatcher(QObject *parent)
        : AwayWatcher(parent)
    {
        // Queued, so that ready() comes from the event loop, after the creator has had the chance
        // to connect.
        QMetaObject::invokeMethod(this, &SilentAwayWatcher::noteReady, Qt::QueuedConnection);
    }
};

} // namespace

AwayWatcher *createAwayWatcher(QObject *parent)
{
    return new SilentAwayWatcher(parent);
}
#endif
