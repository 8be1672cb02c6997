#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusPendingCallWatcher;

// Whether logind counts this program's session as locked. The session is
// found asynchronously (GetSessionByPID of our own process, else GetSession
// of $XDG_SESSION_ID); then its LockedHint property and its Lock and Unlock
// signals say whether it is locked, whichever came last: a screen locker that
// obeys Lock sets the hint afterwards, and clears only the hint on unlock.
// Nothing blocks; without logind or a session the object stays silent.
class LogindSession : public QObject
{
    Q_OBJECT

public:
    LogindSession(const QDBusConnection &systemBus, QObject *parent = nullptr);

    bool isLocked() const { return locked; }

signals:
    // The session was found: its lock state is known from now on.
    void found();
    void lockedChanged(bool locked);

private slots:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                             const QStringList &invalidated);
    void onLock();
    void onUnlock();

private:
    void askBySessionId();
    void useSession(const QString &path);
    void readLockedHint();
    void setLocked(bool isNowLocked);

    QDBusConnection bus;
    QString sessionPath;
    bool locked = false;
};
