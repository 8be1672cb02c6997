#pragma once

#include "presence/awaywatcher.h"

class QDBusConnection;
class SleepInhibitor;

// The Linux back-end of AwayWatcher. The screen counts as locked while logind
// says this program's session is locked (LogindSession) or a screen saver on
// the session bus is active (ScreenSaverWatcher: org.freedesktop.ScreenSaver
// at /org/freedesktop/ScreenSaver and at /ScreenSaver, org.gnome.ScreenSaver
// at /org/gnome/ScreenSaver). It is ready once each of them has answered
// once; the sleep inhibitor does not count. Sleep
// comes from logind under a delay inhibitor (SleepInhibitor), held while
// awake: on PrepareForSleep(true) awayChanged(true) is emitted and only then
// is the inhibitor released; on PrepareForSleep(false) the machine is back
// and a new inhibitor is taken. Every call is asynchronous; a bus that is not
// connected leaves its sources silent.
class DBusAwayWatcher : public AwayWatcher
{
    Q_OBJECT

public:
    DBusAwayWatcher(const QDBusConnection &systemBus, const QDBusConnection &sessionBus,
                    QObject *parent = nullptr);

private:
    void onPrepareForSleep(bool starting);

    void noteSettled();

    SleepInhibitor *inhibitor;
    // The sources of the lock that have not answered yet.
    int unsettled = 0;
};
