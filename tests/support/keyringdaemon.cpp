/*
 * Runs the real daemon as a child process with temporary home, data and runtime folders, and
 * watches the session bus for its service name. start() and stop() wait, up to a time limit, for
 * that name to appear or go, so a test can restart the daemon between two steps. The folders
 * belong to the object, which is why the keyring outlasts stop() but not the object.
 */
#include "keyringdaemon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <signal.h>

namespace {

const QString secretsService = QStringLiteral("org.freedesktop.secrets");

// Generous, for a sanitized build on a loaded machine.
constexpr int waitMs = 20000;

bool waitForBus(bool present)
{
    QElapsedTimer waited;
    waited.start();
    while (KeyringDaemon::isOnBus() != present && waited.elapsed() < waitMs)
        QTest::qWait(20);
    return KeyringDaemon::isOnBus() == present;
}

} // namespace

KeyringDaemon::~KeyringDaemon()
{
    stop();
}

bool KeyringDaemon::start()
{
    if (!home.isValid() || !runtime.isValid())
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    daemon.setProcessEnvironment(environment);
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                  QStringLiteral("--foreground")});
    if (!daemon.waitForStarted())
        return false;
    // The daemon reads the password up to the end of its input, so the channel has to be closed
    // before it can unlock the keyring.
    daemon.write("test-password");
    daemon.closeWriteChannel();
    return waitForBus(true);
}

void KeyringDaemon::stop()
{
    // Also keeps kill() below from getting process id 0, which would signal the test's own process
    // group.
    if (daemon.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(daemon.processId()), SIGCONT);
    // A paused daemon would not act on SIGTERM, hence the SIGCONT before it.
    daemon.terminate();
    daemon.waitForFinished();
    // The name must be gone before the next test looks for a keyring.
    waitForBus(false);
}

// The paused daemon keeps its bus connection, so isOnBus() stays true while calls to it go
// unanswered.
void KeyringDaemon::pause()
{
    ::kill(pid_t(daemon.processId()), SIGSTOP);
}

void KeyringDaemon::resume()
{
    ::kill(pid_t(daemon.processId()), SIGCONT);
}

bool KeyringDaemon::isOnBus()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsService);
}

QString KeyringDaemon::missingTool()
{
    for (const char *tool : {"gnome-keyring-daemon", "secret-tool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
    }
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no session bus: ctest runs this test on a private one "
                              "(dbus-run-session)");
    return QString();
}

bool KeyringDaemon::busIsPrivate()
{
    // Looks for a running service and for one the bus could start on demand. Ask before start(),
    // as the test's own daemon makes this false too.
    return !isOnBus() &&
           !QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(
               secretsService);
}

QByteArray KeyringDaemon::secretTool(const QString &command, const QStringList &extra,
                                     const QByteArray &input)
{
    QProcess tool;
    QStringList arguments{command};
    // Options go before the attributes, as in: store --label=x server Nudora user slack.
    arguments << extra
              << QStringList{QStringLiteral("server"), QStringLiteral("Nudora"),
                             QStringLiteral("user"), QStringLiteral("slack")};
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!input.isEmpty()) {
        tool.write(input);
        tool.closeWriteChannel();
    }
    if (!tool.waitForFinished(waitMs))
        return "secret-tool did not finish";
    return tool.readAllStandardOutput();
}
