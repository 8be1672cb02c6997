#include "presence/logindsession.h"

#include "presence/presencelog.h"
#include "presence/logindnames.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString lockedHint = QStringLiteral("LockedHint");

} // namespace

LogindSession::LogindSession(const QDBusConnection &systemBus, QObject *parent)
    : QObject(parent)
    , bus(systemBus)
{
    if (!bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(logind::service, logind::managerPath,
                                       logind::managerInterface, QStringLiteral("GetSessionByPID"));
    call << quint32(QCoreApplication::applicationPid());
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError())
            askBySessionId();
        else
            useSession(reply.value().path());
    });
}

// A program started outside the session (a service of the user's manager) has
// no session of its own; the environment names the one it was started for.
void LogindSession::askBySessionId()
{
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    if (id.isEmpty()) {
        qCInfo(lcPresence) << "No logind session for this program; its lock is not followed.";
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(logind::service, logind::managerPath,
                                       logind::managerInterface, QStringLiteral("GetSession"));
    call << id;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            qCInfo(lcPresence).noquote()
                << "No logind session for this program; its lock is not followed:"
                << reply.error().message();
            return;
        }
        useSession(reply.value().path());
    });
}

// Subscribes before reading, so that no change falls between the two.
void LogindSession::useSession(const QString &path)
{
    sessionPath = path;
    bus.connect(logind::service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), this,
                SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    bus.connect(logind::service, path, logind::sessionInterface, QStringLiteral("Lock"), this,
                SLOT(onLock()));
    bus.connect(logind::service, path, logind::sessionInterface, QStringLiteral("Unlock"), this,
                SLOT(onUnlock()));
    readLockedHint();
}

void LogindSession::readLockedHint()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        logind::service, sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << logind::sessionInterface << lockedHint;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            qCWarning(lcPresence).noquote()
                << "Cannot read whether the session is locked:" << reply.error().message();
            return;
        }
        emit found();
        setLocked(reply.value().variant().toBool());
    });
}

void LogindSession::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                        const QStringList &invalidated)
{
    if (interface != logind::sessionInterface)
        return;
    const auto hint = changed.constFind(lockedHint);
    if (hint != changed.constEnd())
        setLocked(hint->toBool());
    else if (invalidated.contains(lockedHint))
        readLockedHint();
}

void LogindSession::onLock()
{
    setLocked(true);
}

void LogindSession::onUnlock()
{
    setLocked(false);
}

void LogindSession::setLocked(bool isNowLocked)
{
    if (locked == isNowLocked)
        return;
    locked = isNowLocked;
    emit lockedChanged(locked);
}
