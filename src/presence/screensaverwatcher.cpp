/*
 * Follows one screen saver on the session bus, by asking for its state and by listening for
 * changes. The question is asked at construction and again when the service appears; answers,
 * signals and the loss of the service all end in setActive(), which reports only real changes.
 */
#include "presence/screensaverwatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

ScreenSaverWatcher::ScreenSaverWatcher(const QDBusConnection &sessionBus,
                                       const QString &serviceName, const QString &objectPath,
                                       QObject *parent)
    : QObject(parent)
    , bus(sessionBus)
    , service(serviceName)
    , path(objectPath)
{
    if (!bus.isConnected()) {
        QMetaObject::invokeMethod(this, &ScreenSaverWatcher::settle, Qt::QueuedConnection);
        return;
    }
    auto *presence =
        new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(presence, &QDBusServiceWatcher::serviceRegistered, this,
            &ScreenSaverWatcher::readActive);
    // A service that crashes sends no ActiveChanged, so active would otherwise stay true.
    connect(presence, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { setActive(false); });
    // Connected ahead of the first question, so that a change in between is not lost.
    bus.connect(service, path, service, QStringLiteral("ActiveChanged"), this,
                SLOT(onActiveChanged(bool)));
    readActive();
}

void ScreenSaverWatcher::readActive()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetActive"));
    // Without this the question itself could make the bus start the service.
    call.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<bool> reply = *w;
        // Most often simply not there: that is no fault.
        if (!reply.isError()) {
            emit found();
            setActive(reply.value());
        }
        // Reached after an error too, so that a desktop without a screen saver settles as well.
        settle();
    });
}

void ScreenSaverWatcher::settle()
{
    if (isSettled)
        return;
    isSettled = true;
    emit settled();
}

void ScreenSaverWatcher::onActiveChanged(bool isNowActive)
{
    setActive(isNowActive);
}

void ScreenSaverWatcher::setActive(bool isNowActive)
{
    if (active == isNowActive)
        return;
    active = isNowActive;
    emit activeChanged(active);
}
