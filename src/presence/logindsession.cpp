/*
 * Finds the logind session this program belongs to and follows whether it is locked, through
 * asynchronous D-Bus calls. The constructor starts a chain of lookups in which a failed answer
 * usually starts the next one, until a path reaches useSession() or giveUp() ends the search. From
 * then on property changes, the two signals and the reads of the hint all meet in setLocked(),
 * which filters out repeats. Both ends of the search pass through settle(), so a listener hears of
 * the outcome once.
 */
#include "presence/logindsession.h"

#include "presence/logindnames.h"
#include "presence/presencelog.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <unistd.h>

namespace {

const QString lockedHint = QStringLiteral("LockedHint");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QDBusMessage managerCall(const QString &method)
{
    return QDBusMessage::createMethodCall(logind::service, logind::managerPath,
                                          logind::managerInterface, method);
}

QDBusMessage propertyCall(const QString &path, const QString &interface, const QString &name)
{
    // Get takes the interface that owns the property first and the property's name second.
    QDBusMessage call = QDBusMessage::createMethodCall(logind::service, path, propertiesInterface,
                                                       QStringLiteral("Get"));
    call << interface << name;
    return call;
}

} // namespace

LogindSession::LogindSession(const QDBusConnection &systemBus, QObject *parent)
    : QObject(parent)
    , bus(systemBus)
{
    if (!bus.isConnected()) {
        // Queued, so that settled() comes from the event loop, when the creator has had time to
        // connect to it; emitted here it would reach nobody.
        QMetaObject::invokeMethod(this, &LogindSession::settle, Qt::QueuedConnection);
        return;
    }
    // D-Bus checks argument types, and the manager expects an unsigned 32-bit number, so the
    // signed process id is converted.
    lookUp(QStringLiteral("GetSessionByPID"), quint32(QCoreApplication::applicationPid()),
           &LogindSession::askBySessionId);
}

template <typename Handler> void LogindSession::ask(const QDBusMessage &call, Handler onAnswer)
{
    // The watcher is a child of this object, and this object is the connection's context, so an
    // answer that comes after its destruction calls no handler.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [onAnswer](QDBusPendingCallWatcher *answer) {
                // The watcher is still emitting its signal and onAnswer still reads it, so it may
                // only be deleted later.
                answer->deleteLater();
                onAnswer(*answer);
            });
}

// One way to the session: the manager's `method` answers with its path, or
// else the next way is tried. Without logind there is no next way.
void LogindSession::lookUp(const QString &method, const QVariant &argument,
                           void (LogindSession::*otherwise)())
{
    QDBusMessage call = managerCall(method);
    call << argument;
    // For a process that is in no session logind answers with an error other than ServiceUnknown,
    // so the search moves on, here from GetSessionByPID to askBySessionId().
    ask(call, [this, otherwise](const QDBusPendingCall &answer) {
        const QDBusPendingReply<QDBusObjectPath> reply = answer;
        if (!reply.isError())
            useSession(reply.value().path());
        else if (reply.error().type() == QDBusError::ServiceUnknown)
            giveUp(reply.error().message());
        else
            (this->*otherwise)();
    });
}

// A program started outside the session may have the environment name the
// session it was started for.
void LogindSession::askBySessionId()
{
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    // An unset variable and an empty one look the same here; both skip straight to "auto".
    if (id.isEmpty())
        askAuto();
    else
        lookUp(QStringLiteral("GetSession"), id, &LogindSession::askAuto);
}

// "auto": the caller's session, else (newer logind) the user's display session.
void LogindSession::askAuto()
{
    lookUp(QStringLiteral("GetSession"), QStringLiteral("auto"), &LogindSession::askUserDisplay);
}

// The session the user's desktop runs in, for a program that systemd starts.
void LogindSession::askUserDisplay()
{
    QDBusMessage call = managerCall(QStringLiteral("GetUser"));
    call << quint32(getuid());
    ask(call, [this](const QDBusPendingCall &answer) {
        const QDBusPendingReply<QDBusObjectPath> reply = answer;
        // This is the last way, so an error of whatever kind ends the search.
        if (reply.isError())
            giveUp(reply.error().message());
        else
            askDisplayOf(reply.value().path());
    });
}

// Display is a struct (session id, session path); ("", "/") when the user has
// no display session.
void LogindSession::askDisplayOf(const QString &userPath)
{
    ask(propertyCall(userPath, logind::userInterface, QStringLiteral("Display")),
        [this](const QDBusPendingCall &answer) {
            const QDBusPendingReply<QDBusVariant> reply = answer;
            if (reply.isError()) {
                giveUp(reply.error().message());
                return;
            }
            const QVariant display = reply.value().variant();
            // Qt hands over a struct as a QDBusArgument that is still to be read, while a simple
            // type such as a string arrives already converted and has no fields to extract.
            if (!display.canConvert<QDBusArgument>()) {
                giveUp(QStringLiteral("the user's display is no (so)"));
                return;
            }
            const auto fields = display.value<QDBusArgument>();
            // Checked before reading, since the extraction below relies on a string followed by an
            // object path and reports no error itself.
            if (fields.currentSignature() != QLatin1String("(so)")) {
                giveUp(QStringLiteral("the user's display is no (so)"));
                return;
            }
            QString id;
            QDBusObjectPath path;
            // The fields have to be read in the order they were sent, so the id is taken out
            // although only the path is used.
            fields.beginStructure();
            fields >> id >> path;
            fields.endStructure();
            if (path.path().isEmpty() || path.path() == QLatin1String("/"))
                giveUp(QStringLiteral("the user has no display session"));
            else
                useSession(path.path());
        });
}

void LogindSession::giveUp(const QString &why)
{
    qCInfo(lcPresence).noquote() << "No logind session for this program; its lock is not followed:"
                                 << why;
    settle();
}

// Subscribes before reading, so that no change falls between the two.
void LogindSession::useSession(const QString &path)
{
    // Kept for readLockedHint(), which needs it again when a change is announced without its
    // value.
    sessionPath = path;
    bus.connect(logind::service, path, propertiesInterface, QStringLiteral("PropertiesChanged"),
                this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    bus.connect(logind::service, path, logind::sessionInterface, QStringLiteral("Lock"), this,
                SLOT(onLock()));
    bus.connect(logind::service, path, logind::sessionInterface, QStringLiteral("Unlock"), this,
                SLOT(onUnlock()));
    readLockedHint();
}

// Runs for the first read and again when the hint is invalidated; whichever answer comes first
// settles the search.
void LogindSession::readLockedHint()
{
    ask(propertyCall(sessionPath, logind::sessionInterface, lockedHint),
        [this](const QDBusPendingCall &answer) {
            const QDBusPendingReply<QDBusVariant> reply = answer;
            // A failed read leaves locked as it is, false unless a signal came first, and still
            // settles, so that a listener does not wait forever.
            if (reply.isError()) {
                qCWarning(lcPresence).noquote()
                    << "Cannot read whether the session is locked:" << reply.error().message();
            } else {
                emit found();
                setLocked(reply.value().variant().toBool());
            }
            settle();
        });
}

void LogindSession::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                        const QStringList &invalidated)
{
    // PropertiesChanged reports changes of other interfaces of the same object too.
    if (interface != logind::sessionInterface)
        return;
    const auto hint = changed.constFind(lockedHint);
    // A change comes either with its new value or as a bare name in the invalidated list; only the
    // second needs another question.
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
    // The Lock signal and the hint can report the same lock one after the other; the second finds
    // the value unchanged and emits nothing.
    if (locked == isNowLocked)
        return;
    // Stored before the signal, so that a slot calling isLocked() sees the new value.
    locked = isNowLocked;
    emit lockedChanged(locked);
}

void LogindSession::settle()
{
    if (isSettled)
        return;
    // Set before the signal, so that a slot leading back here cannot cause a second one.
    isSettled = true;
    emit settled();
}
