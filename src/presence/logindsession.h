#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusPendingCall;
class QDBusMessage;

// Whether logind counts this program's session as locked. The session is
// found asynchronously, the first of these that answers: GetSessionByPID of
// our own process; GetSession of $XDG_SESSION_ID; GetSession("auto"); the
// Display property of our user (GetUser of our uid), the session a program
// that systemd starts for the user belongs to. Then its LockedHint property
// and its Lock and Unlock signals say whether it is locked, whichever came
// last: a screen locker that obeys Lock sets the hint afterwards, and clears
// only the hint on unlock. Nothing blocks; without logind or a session the
// object only emits settled().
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
    // Emitted once, never from the constructor: the search ended, with the
    // session's lock state read (after found() and lockedChanged()) or with
    // no session.
    void settled();

private slots:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                             const QStringList &invalidated);
    void onLock();
    void onUnlock();

private:
    template <typename Handler> void ask(const QDBusMessage &call, Handler onAnswer);
    void lookUp(const QString &method, const QVariant &argument,
                void (LogindSession::*otherwise)());
    void askBySessionId();
    void askAuto();
    void askUserDisplay();
    void askDisplayOf(const QString &userPath);
    void giveUp(const QString &why);
    void useSession(const QString &path);
    void readLockedHint();
    void setLocked(bool isNowLocked);
    void settle();

    QDBusConnection bus;
    QString sessionPath;
    bool locked = false;
    bool isSettled = false;
};
