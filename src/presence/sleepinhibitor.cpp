/*
 * Holds a logind lock that delays sleep while the program reacts, and passes on the signal that
 * announces sleep and waking. take() asks for the lock asynchronously and release() gives it up;
 * wanted and asking keep the two consistent when they are called while an answer is pending.
 */
#include "presence/sleepinhibitor.h"

#include "presence/presencelog.h"
#include "presence/logindnames.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

SleepInhibitor::SleepInhibitor(const QDBusConnection &systemBus, QObject *parent)
    : QObject(parent)
    , bus(systemBus)
{
    if (!bus.isConnected())
        return;
    bus.connect(logind::service, logind::managerPath, logind::managerInterface,
                QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void SleepInhibitor::take()
{
    wanted = true;
    // One request at a time: a release() and a new take() during a request only switch wanted off
    // and on, and the pending answer then serves the second take().
    if (!bus.isConnected() || isHeld() || asking)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        logind::service, logind::managerPath, logind::managerInterface, QStringLiteral("Inhibit"));
    // In order: what is held up, who asks, why, and the mode; "delay" postpones sleep for a
    // limited time, where "block" would forbid it.
    call << QStringLiteral("sleep") << QStringLiteral("Nudora")
         << QStringLiteral("Turn the status light off") << QStringLiteral("delay");
    asking = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // The reply holds a copy of the descriptor until the watcher is gone.
        w->deleteLater();
        asking = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError()) {
            // Without logind there is nothing to hold; logind refusing is a fault.
            if (reply.error().type() == QDBusError::ServiceUnknown)
                qCInfo(lcPresence) << "No logind; the light is not turned off before sleep.";
            else
                qCWarning(lcPresence).noquote()
                    << "logind refused a sleep inhibitor; the light is not turned off before "
                       "sleep:"
                    << reply.error().message();
        } else if (wanted) {
            // After a release() in the meantime this is skipped, and the descriptor closes with
            // the reply.
            lock = reply.value();
            emit granted();
        }
    });
}

void SleepInhibitor::release()
{
    wanted = false;
    // Overwriting the descriptor closes this copy; logind ends the lock once no copy is open.
    lock = QDBusUnixFileDescriptor();
}

void SleepInhibitor::onPrepareForSleep(bool starting)
{
    emit prepareForSleep(starting);
}
