#pragma once

#include <QObject>

// Tells when nobody is at the machine: the screen is locked, or the machine is
// about to sleep. A platform back-end reports each source through
// noteReason(); the user is away while any reason holds.
//
// The sleep contract: when the machine is about to sleep, awayChanged(true) is
// emitted and the sleep may go ahead as soon as the emission returns. Receivers
// therefore connect directly (Qt::AutoConnection in the watcher's thread, or
// Qt::DirectConnection) and write the light before they return.
//
// Back-ends: awaywatcherdbus.cpp (Linux: logind and the screen savers over
// D-Bus), awaywatcher_win.cpp (Windows); each defines createAwayWatcher().
// Elsewhere the watcher stays silent and unavailable.
class AwayWatcher : public QObject
{
    Q_OBJECT

public:
    explicit AwayWatcher(QObject *parent = nullptr);

    bool isAway() const { return reasons != 0; }
    // Whether any source of this system answered: false means the option that
    // relies on this watcher cannot work here. May turn true later, as the
    // sources answer asynchronously.
    bool available() const { return isAvailable; }

signals:
    // See the sleep contract above.
    void awayChanged(bool away);
    void availableChanged(bool available);

protected:
    enum Reason : unsigned {
        SessionLocked = 1u << 0,
        ScreenSaverActive = 1u << 1,
        GnomeScreenSaverActive = 1u << 2,
        Sleeping = 1u << 3,
    };

    // Emits awayChanged() when the outcome changes, before returning.
    void noteReason(Reason reason, bool holds);
    void noteAvailable();

private:
    unsigned reasons = 0;
    bool isAvailable = false;
};

// The watcher of this system, a child of parent. Never fails: without the
// system's services it stays silent and unavailable.
AwayWatcher *createAwayWatcher(QObject *parent);
