/*
 * Joins lock sources on two buses and the sleep signal into the reasons of AwayWatcher. The
 * constructor makes each source a child that reports through found, a state change and settled. A
 * counter of outstanding sources decides when the state at start is known, while the sleep
 * inhibitor runs beside them.
 */
#include "presence/awaywatcherdbus.h"

#include "presence/logindsession.h"
#include "presence/screensaverwatcher.h"
#include "presence/sleepinhibitor.h"

#include <QDBusConnection>

DBusAwayWatcher::DBusAwayWatcher(const QDBusConnection &systemBus,
                                 const QDBusConnection &sessionBus, QObject *parent)
    : AwayWatcher(parent)
    , inhibitor(new SleepInhibitor(systemBus, this))
{
    auto *session = new LogindSession(systemBus, this);
    // Reaches 4 with the three screen savers below. The count relies on one settled per source: a
    // second one would stand in for a source that has not answered.
    ++unsettled;
    connect(session, &LogindSession::found, this, &DBusAwayWatcher::noteAvailable);
    connect(session, &LogindSession::lockedChanged, this,
            [this](bool locked) { noteReason(SessionLocked, locked); });
    connect(session, &LogindSession::settled, this, &DBusAwayWatcher::noteSettled);

    // Each entry has its own reason bit, so one screen saver turning inactive does not clear what
    // another reports.
    const struct {
        const char *service;
        const char *path;
        Reason reason;
    } screenSavers[] = {
        {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", ScreenSaverActive},
        {"org.freedesktop.ScreenSaver", "/ScreenSaver", ShortPathScreenSaverActive},
        {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", GnomeScreenSaverActive},
    };
    for (const auto &screenSaver : screenSavers) {
        auto *watcher = new ScreenSaverWatcher(sessionBus, QString::fromLatin1(screenSaver.service),
                                               QString::fromLatin1(screenSaver.path), this);
        ++unsettled;
        connect(watcher, &ScreenSaverWatcher::found, this, &DBusAwayWatcher::noteAvailable);
        // Copied so that the lambda holds the value: screenSaver refers to a local array that is
        // gone when the signal arrives.
        const Reason reason = screenSaver.reason;
        connect(watcher, &ScreenSaverWatcher::activeChanged, this,
                [this, reason](bool active) { noteReason(reason, active); });
        connect(watcher, &ScreenSaverWatcher::settled, this, &DBusAwayWatcher::noteSettled);
    }

    connect(inhibitor, &SleepInhibitor::prepareForSleep, this, &DBusAwayWatcher::onPrepareForSleep);
    inhibitor->take();
}

// The receivers of awayChanged() have written the light when noteReason()
// returns; only then may the machine sleep.
void DBusAwayWatcher::onPrepareForSleep(bool starting)
{
    noteReason(Sleeping, starting);
    if (starting)
        inhibitor->release();
    else
        inhibitor->take();
}

void DBusAwayWatcher::noteSettled()
{
    // If readyTimeout passed first, noteReady() has already run and this call does nothing.
    if (--unsettled == 0)
        noteReady();
}

AwayWatcher *createAwayWatcher(QObject *parent)
{
    return new DBusAwayWatcher(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent);
}
