#include "launcher/launcher.h"

#include "launcher/commandline.h"
#include "launcher/console.h"
#include "instance/instanceclient.h"
#include "instance/instancelocation.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QThread>

#include <chrono>
#include <optional>

namespace {

// How long a later start waits for the running instance: to listen (it may be
// starting itself) and to answer.
constexpr std::chrono::milliseconds answerTimeout{10000};
// Pause between two attempts to reach an instance that is not listening yet.
constexpr std::chrono::milliseconds retryPause{20};

QString noAnswerText()
{
    return QStringLiteral("Nudora is running but does not answer.");
}

// Takes the instance lock. A lock file whose holder cannot be read (empty, or
// garbage) was never finished by a process that ends with it: QLockFile with
// no stale time would keep it for good, so it is removed here as stale.
// Removing takes the lock file's native lock first, so a holder that lives
// keeps it.
bool takeLock(QLockFile &lock)
{
    if (lock.tryLock(0))
        return true;
    qint64 holder = 0;
    QString host;
    QString application;
    if (lock.error() != QLockFile::LockFailedError ||
        lock.getLockInfo(&holder, &host, &application))
        return false;
    return lock.removeStaleLockFile() && lock.tryLock(0);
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
    const QDeadlineTimer deadline(answerTimeout);
    for (;;) {
        const InstanceClientResult result = sendInstanceRequest(
            serverName, request, std::chrono::milliseconds(deadline.remainingTime()));
        if (result.outcome == InstanceClientResult::Outcome::Replied)
            return exitCodeOf(result.reply);
        if (result.outcome == InstanceClientResult::Outcome::NoReply)
            break;
        // Nobody listens: the instance is still starting, or it has ended.
        if (takeLock(lock))
            return std::nullopt;
        if (deadline.hasExpired())
            break;
        QThread::msleep(static_cast<unsigned long>(retryPause.count()));
    }
    printText(stderr, noAnswerText());
    return 1;
}

// No lock can be made (the runtime folder is not writable, or full): an
// instance that listens still gets the request; otherwise nothing can tell
// whether one runs, and a second instance is not started on a guess.
int withoutLock(int argc, char *argv[], const InstanceRequest &request, const QString &serverName,
                const QString &lockPath)
{
    QCoreApplication application(argc, argv);
    const InstanceClientResult result = sendInstanceRequest(serverName, request, answerTimeout);
    if (result.outcome == InstanceClientResult::Outcome::Replied)
        return exitCodeOf(result.reply);
    if (result.outcome == InstanceClientResult::Outcome::NoReply) {
        printText(stderr, noAnswerText());
        return 1;
    }
    printText(stderr, QStringLiteral("Nudora cannot create its lock file %1, so it cannot tell "
                                     "whether it runs already: check that the folder exists "
                                     "and can be written.")
                          .arg(lockPath));
    return 1;
}

// This process holds the lock: the requests that need no window are answered
// here, the others start the instance.
int becomeInstance(int &argc, char *argv[], const InstanceRequest &request,
                   const QString &serverName, bool inTray, const InstanceStarter &startInstance)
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
    return startInstance(argc, argv, request, serverName, inTray);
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
    // --in-tray is this start's own: a running instance is asked as without it.
    const InstanceRequest request = commandLine.request();

    const QString lockPath = instanceLockPath();
    const QString serverName = instanceServerName();
    QLockFile lock(lockPath);
    // The lock is never taken for stale while its holder lives, however long
    // it runs; QLockFile removes the lock of a holder that has ended.
    lock.setStaleLockTime(0);
    if (!takeLock(lock)) {
        if (lock.error() != QLockFile::LockFailedError)
            return withoutLock(argc, argv, request, serverName, lockPath);
        if (const std::optional<int> exitCode =
                askRunningInstance(argc, argv, request, serverName, lock))
            return *exitCode;
    }
    return becomeInstance(argc, argv, request, serverName, commandLine.startsInTray(),
                          startInstance);
}
