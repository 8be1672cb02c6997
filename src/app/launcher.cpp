#include "app/launcher.h"

#include "app/commandline.h"
#include "app/console.h"
#include "instance/instanceclient.h"
#include "instance/instancelocation.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QThread>

#include <optional>

namespace {

// How long a later start waits for the running instance: to listen (it may be
// starting itself) and to answer.
constexpr int answerTimeoutMilliseconds = 10000;
// Pause between two attempts to reach an instance that is not listening yet.
constexpr unsigned long retryMilliseconds = 20;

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
        printText(stdout, reply.text);
        return 0;
    case InstanceReplyKind::BadArgument:
        printText(stderr, reply.text);
        return 2;
    case InstanceReplyKind::Failed:
        printText(stderr, reply.text);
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
    printText(stderr, QStringLiteral("Nudora is running but does not answer."));
    return 1;
}

// This process holds the lock (or runs without one): the requests that need
// no window are answered here, the others start the instance.
int becomeInstance(int &argc, char *argv[], const InstanceRequest &request,
                   const QString &serverName, const InstanceStarter &startInstance)
{
    switch (request.kind) {
    case InstanceRequestKind::Current:
        printText(stderr, QStringLiteral("Nudora is not running."));
        return 1;
    case InstanceRequestKind::Quit:
        return 0;
    case InstanceRequestKind::Show:
    case InstanceRequestKind::SetStatus:
    case InstanceRequestKind::SetColor:
        break;
    }
    return startInstance(argc, argv, request, serverName);
}

} // namespace

int runNudora(int argc, char *argv[], const InstanceStarter &startInstance)
{
    CommandLine commandLine;
    switch (commandLine.parse(argumentList(argc, argv))) {
    case CommandLine::Action::Reject:
        printText(stderr, commandLine.errorText());
        return 2;
    case CommandLine::Action::ShowHelp: {
        QCoreApplication application(argc, argv);
        printText(stdout, commandLine.helpText());
        return 0;
    }
    case CommandLine::Action::ShowVersion:
        printText(stdout, CommandLine::versionText());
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
    return becomeInstance(argc, argv, request, serverName, startInstance);
}
