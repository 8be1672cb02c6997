#include "app/startup.h"

#include "app/commandline.h"
#include "app/runninginstance.h"
#include "instance/instanceclient.h"
#include "instance/instancelocation.h"
#include "status/settingsstore.h"
#include "status/status.h"
#include "ui/highdpi.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

// How long a later start waits for the running instance: to listen (it may be
// starting itself) and to answer.
constexpr int answerTimeoutMilliseconds = 10000;
// Pause between two attempts to reach an instance that is not listening yet.
constexpr unsigned long retryMilliseconds = 20;

void print(std::FILE *stream, const QString &text)
{
    if (text.isEmpty())
        return;
    std::fputs(text.toLocal8Bit().constData(), stream);
    if (!text.endsWith(QLatin1Char('\n')))
        std::fputc('\n', stream);
    std::fflush(stream);
}

// The arguments as text, without an application object.
QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments << QString::fromLocal8Bit(argv[index]);
    return arguments;
}

int exitCodeOf(const InstanceReply &reply)
{
    switch (reply.kind) {
    case InstanceReplyKind::Done:
        print(stdout, reply.text);
        return 0;
    case InstanceReplyKind::BadArgument:
        print(stderr, reply.text);
        return 2;
    case InstanceReplyKind::Failed:
        print(stderr, reply.text);
        return 1;
    }
    return 1;
}

// Hands the request to the instance that holds the lock. Returns the exit
// code, or nothing once the lock is free (the instance ended meanwhile) and
// held by this process.
std::optional<int> askRunningInstance(int argc, char *argv[], const InstanceRequest &request,
                                      const QString &serverName, QLockFile &lock)
{
    QCoreApplication application(argc, argv);
    const QDeadlineTimer deadline(answerTimeoutMilliseconds);
    for (;;) {
        const InstanceClientResult result =
            sendInstanceRequest(serverName, request, int(deadline.remainingTime()));
        if (result.outcome == InstanceClientResult::Outcome::Replied)
            return exitCodeOf(result.reply);
        if (result.outcome == InstanceClientResult::Outcome::NoReply)
            break;
        // Nobody listens: the instance is still starting, or it has ended.
        if (lock.tryLock(0))
            return std::nullopt;
        if (deadline.hasExpired())
            break;
        QThread::msleep(retryMilliseconds);
    }
    print(stderr, QStringLiteral("Nudora is running but does not answer."));
    return 1;
}

// Checks a --status argument against the statuses stored in settings.ini,
// before any widget exists. True when it names one.
bool namesStoredStatus(const QString &argument)
{
    const StatusArray stored = SettingsStore(settingsFilePath()).loadStatusesOrDefaults();
    if (statusNumberFor(argument, stored) != 0)
        return true;
    print(stderr, unknownStatusText(argument, stored));
    return false;
}

// This process is the instance.
int runInstance(int argc, char *argv[], const InstanceRequest &request, const QString &serverName)
{
    switch (request.kind) {
    case InstanceRequestKind::Current:
        print(stderr, QStringLiteral("Nudora is not running."));
        return 1;
    case InstanceRequestKind::Quit:
        return 0;
    case InstanceRequestKind::Show:
    case InstanceRequestKind::SetStatus:
    case InstanceRequestKind::SetColor:
        break;
    }
    enableHighDpi();
    QApplication application(argc, argv);
    if (request.kind == InstanceRequestKind::SetStatus && !namesStoredStatus(request.argument))
        return 2;
    return runApplication(serverName, request);
}

} // namespace

int runApplication(const QString &serverName, const InstanceRequest &request,
                   const std::function<void(MainWindow &)> &beforeShow)
{
    // Statuses are read from settings.ini while the window is built, so the
    // type and its stream operators must be registered first.
    registerStatusType();
    RunningInstance instance(serverName);
    if (request.kind != InstanceRequestKind::Show) {
        // Checked before the window was built; the window runs on whatever
        // this says.
        const InstanceReply reply = instance.carryOut(request);
        if (reply.kind != InstanceReplyKind::Done)
            print(stderr, reply.text);
    }
    if (beforeShow)
        beforeShow(instance.window());
    instance.window().show();
    return QApplication::exec();
}

int runNudora(int argc, char *argv[])
{
    // Statuses are read from settings.ini before and while the window is
    // built, so the type and its stream operators must be registered first.
    registerStatusType();

    CommandLine commandLine;
    switch (commandLine.parse(argumentList(argc, argv))) {
    case CommandLine::Action::Reject:
        print(stderr, commandLine.errorText());
        return 2;
    case CommandLine::Action::ShowHelp: {
        QCoreApplication application(argc, argv);
        print(stdout, commandLine.helpText());
        return 0;
    }
    case CommandLine::Action::ShowVersion:
        print(stdout, CommandLine::versionText());
        return 0;
    case CommandLine::Action::Run:
        break;
    }
    const InstanceRequest request = commandLine.request();

    const QString lockPath = instanceLockPath();
    const QString serverName = instanceServerName();
    QLockFile lock(lockPath);
    // The lock is never taken for stale while its holder lives, however long
    // it runs; QLockFile removes the lock of a holder that has ended.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        if (lock.error() == QLockFile::LockFailedError) {
            if (const std::optional<int> exitCode =
                    askRunningInstance(argc, argv, request, serverName, lock))
                return *exitCode;
        } else {
            // No lock can be made here (runtime folder not writable): run
            // without the one-instance guard rather than not at all.
            qWarning("Error: cannot create the instance lock %s", qPrintable(lockPath));
        }
    }
    return runInstance(argc, argv, request, serverName);
}
