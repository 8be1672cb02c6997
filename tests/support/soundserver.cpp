/*
 * Runs a PulseAudio daemon and its parecord clients as child processes, so that recordings can be
 * started, ended and counted for real. The constructor only prepares the folders, the startup
 * script and the environment; these must be in place before start() launches the daemon and before
 * pactl or parecord inherit the variables. recordingCount() asks the daemon through pactl, and
 * start() polls the same method to learn when the daemon answers.
 */
#include "soundserver.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

constexpr int waitMilliseconds = 30000;

} // namespace

SoundServer::SoundServer()
{
    QDir(root.path()).mkpath(QStringLiteral("runtime"));
    QDir(root.path()).mkpath(QStringLiteral("home"));
    const QString socket = root.filePath(QStringLiteral("runtime/native"));
    QFile script(root.filePath(QStringLiteral("server.pa")));
    if (script.open(QIODevice::WriteOnly)) {
        script.write("load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                     QFile::encodeName(socket) +
                     "\n"
                     "load-module module-null-sink sink_name=speaker\n"
                     "load-module module-null-source source_name=mic\n");
    }
    // Set in this process, so pactl, parecord and the daemon's environment copied below all
    // inherit the socket and cookie paths.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    qputenv("PULSE_COOKIE", QFile::encodeName(root.filePath(QStringLiteral("cookie"))));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These three go to the daemon only; this process keeps its own home and runtime folder.
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"),
                       root.filePath(QStringLiteral("runtime")));
    daemon.setProcessEnvironment(environment);
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

SoundServer::~SoundServer()
{
    kill();
}

// The wait ends when the daemon has exited or when pactl gives a count of 0 or more. The state
// check after it tells the two apart, so a daemon that exits early gives false without using up
// the 30 seconds.
bool SoundServer::start()
{
    // With -n the default startup script is skipped and only server.pa is loaded. Without
    // daemonizing, the daemon stays this object's child, so state() and kill() act on it.
    daemon.start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                  QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                  QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-level=error"),
                  QStringLiteral("-F"), root.filePath(QStringLiteral("server.pa"))});
    if (!daemon.waitForStarted(waitMilliseconds))
        return false;
    // Ready once its sources are listed.
    return QTest::qWaitFor(
               [this] { return daemon.state() != QProcess::Running || recordingCount() >= 0; },
               waitMilliseconds) &&
           daemon.state() == QProcess::Running;
}

void SoundServer::kill()
{
    if (daemon.state() == QProcess::NotRunning)
        return;
    daemon.kill();
    // Waiting for the exit lets start() use the same QProcess again.
    daemon.waitForFinished(waitMilliseconds);
}

int SoundServer::recordingCount() const
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                          QStringLiteral("source-outputs")});
    // -1 keeps "no answer" apart from 0, a running server without recordings.
    if (!pactl.waitForFinished(waitMilliseconds) || pactl.exitStatus() != QProcess::NormalExit ||
        pactl.exitCode() != 0)
        return -1;
    // pactl's short list has one line for each source output.
    return pactl.readAllStandardOutput().count('\n');
}

Recording::Recording(const QString &source, const QStringList &properties)
{
    QStringList arguments{QStringLiteral("--raw"), QStringLiteral("--device=") + source};
    for (const QString &property : properties)
        arguments << QStringLiteral("--property=") + property;
    arguments << QStringLiteral("/dev/null");
    parecord.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    parecord.start(QStringLiteral("parecord"), arguments);
    // Running the program, so that a signal from stop() reaches parecord, never
    // this process's child before it has become parecord.
    parecord.waitForStarted(waitMilliseconds);
}

Recording::~Recording()
{
    stop();
}

void Recording::stop()
{
    if (parecord.state() == QProcess::NotRunning)
        return;
    parecord.terminate();
    if (!parecord.waitForFinished(waitMilliseconds)) {
        // Reached only when parecord has not ended within the wait after the polite request.
        parecord.kill();
        parecord.waitForFinished(waitMilliseconds);
    }
}
