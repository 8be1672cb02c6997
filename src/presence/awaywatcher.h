#pragma once

#include <QObject>

#include <chrono>

// Tells when nobody is at the machine: the screen is locked, or the machine is
// about to sleep. A platform back-end reports each source through
// noteReason(); the user is away while any reason holds.
//
// The sleep contract: when the machine is about to sleep, awayChanged(true) is
// emitted and the sleep may go ahead as soon as the emission returns. Receivers
// therefore connect directly (Qt::AutoConnection in the watcher's thread, or
// Qt::DirectConnection) and write the light before they return.
//
// The start: the sources answer asynchronously, so isAway() is false until
// they do. ready() says when the state at start is known: emitted once, after
// the first answer of every source (and the awayChanged() it caused), or
// after readyTimeout at most, a source that has not answered counting as
// not away. It is never emitted from the constructor, so a receiver
// connected right after creation gets it.
//
// Back-ends: awaywatcherdbus.cpp (Linux: logind and the screen savers over
// D-Bus), awaywatcher_win.cpp (Windows); each defines createAwayWatcher().
// Elsewhere the watcher stays silent and unavailable, and is ready at once.
class AwayWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds readyTimeout{1000};

    explicit AwayWatcher(QObject *parent = nullptr);

    bool isAway() const { return reasons != 0; }
    // Whether a source of the screen lock answered: false means the option
    // that relies on this watcher cannot work here (sleep alone does not
    // count). May turn true later, as the sources answer asynchronously.
    bool available() const { return isAvailable; }
    // Whether ready() has been emitted.
    bool isReady() const { return readyNoted; }

signals:
    // See the sleep contract above.
    void awayChanged(bool away);
    void availableChanged(bool available);
    // The state at start is known; see above.
    void ready();

protected:
    enum Reason : unsigned {
        SessionLocked = 1u << 0,
        ScreenSaverActive = 1u << 1,
        GnomeScreenSaverActive = 1u << 2,
        Sleeping = 1u << 3,
        ShortPathScreenSaverActive = 1u << 4,
    };

    // Emits awayChanged() when the outcome changes, before returning.
    void noteReason(Reason reason, bool holds);
    // A source of the screen lock answered.
    void noteAvailable();
    // Every source has answered once; emits ready() unless it has been.
    // Without a source of the lock, logs that the lock is not followed.
    void noteReady();

private:
    unsigned reasons = 0;
    bool isAvailable = false;
    bool readyNoted = false;
};

// The watcher of this system, a child of parent. Never fails: without the
// system's services it stays silent and unavailable.
AwayWatcher *createAwayWatcher(QObject *parent);
