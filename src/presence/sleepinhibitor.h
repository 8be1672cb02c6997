#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

// logind's delay inhibitor for sleep: while it is held, logind announces a
// coming sleep (prepareForSleep(true)) and waits, up to its InhibitDelayMaxSec,
// until the inhibitor is released. take() asks for one asynchronously;
// release() closes it at once, which lets the sleep go ahead.
// Without logind the object stays silent.
class SleepInhibitor : public QObject
{
    Q_OBJECT

public:
    SleepInhibitor(const QDBusConnection &systemBus, QObject *parent = nullptr);

    // Asks for an inhibitor unless one is held or asked for already.
    void take();
    // Closes the inhibitor held, and drops one still asked for.
    void release();
    bool isHeld() const { return lock.isValid(); }

signals:
    // The first inhibitor was granted: logind is there.
    void granted();
    // logind's PrepareForSleep: true before the machine sleeps, false after.
    void prepareForSleep(bool starting);

private slots:
    void onPrepareForSleep(bool starting);

private:
    QDBusConnection bus;
    QDBusUnixFileDescriptor lock;
    bool asking = false;
    bool wanted = false;
};
