#include "app/quitsignals.h"

#include "instance/instancelog.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The ends of the self-pipe: the handler writes, the event loop reads.
int signalWriteEnd = -1;
int signalReadEnd = -1;

extern "C" void onQuitSignal(int signalNumber)
{
    // Async-signal-safe only: write() and errno. A full pipe already holds a
    // signal to read, so a failed write loses nothing.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

void restoreDefaultActions()
{
    for (const int signalNumber : quitSignals)
        std::signal(signalNumber, SIG_DFL);
}

} // namespace

bool quitOnTerminationSignals(QObject *parent)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        qCWarning(lcInstance) << "Cannot catch the signals that end Nudora:"
                              << std::strerror(errno);
        return false;
    }
    signalWriteEnd = ends[0];
    signalReadEnd = ends[1];

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : quitSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            qCWarning(lcInstance) << "Cannot catch signal" << signalNumber << ":"
                                  << std::strerror(errno);
            restoreDefaultActions();
            return false;
        }
    }

    auto *notifier = new QSocketNotifier(signalReadEnd, QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        unsigned char byte = 0;
        while (::read(signalReadEnd, &byte, 1) > 0) {
        }
        notifier->setEnabled(false);
        restoreDefaultActions();
        QCoreApplication::quit();
    });
    return true;
}
