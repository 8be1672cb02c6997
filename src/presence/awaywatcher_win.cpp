// The Windows back-end of AwayWatcher: the session's lock and unlock
// (WTSRegisterSessionNotification, WM_WTSSESSION_CHANGE) and the power
// broadcasts (WM_POWERBROADCAST), sent to a hidden window of our own and read
// with a native event filter. Windows waits for the answer to PBT_APMSUSPEND
// before it suspends, so the light is written by then, as the sleep contract
// asks.

#include "presence/awaywatcher.h"
#include "presence/presencelog.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QWindow>

#include <windows.h>

#include <wtsapi32.h>

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using NativeResult = qintptr;
#else
using NativeResult = long;
#endif

class WindowsAwayWatcher : public AwayWatcher, public QAbstractNativeEventFilter
{
public:
    explicit WindowsAwayWatcher(QObject *parent)
        : AwayWatcher(parent)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
        // Power broadcasts reach every top-level window; the session
        // notifications only one that registered.
        registered = WTSRegisterSessionNotification(receiverWindow(), NOTIFY_FOR_THIS_SESSION);
        if (!registered)
            qCWarning(lcPresence) << "Cannot follow the screen lock; error" << GetLastError();
        else
            noteAvailable();
        // Windows tells only changes: the state at start counts as unlocked.
        QMetaObject::invokeMethod(
            this, [this] { noteReady(); }, Qt::QueuedConnection);
    }

    ~WindowsAwayWatcher() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        if (registered)
            WTSUnRegisterSessionNotification(receiverWindow());
    }

    WindowsAwayWatcher(const WindowsAwayWatcher &) = delete;
    WindowsAwayWatcher &operator=(const WindowsAwayWatcher &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, NativeResult *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *event = static_cast<const MSG *>(message);
        if (event->hwnd != receiverWindow())
            return false;
        if (event->message == WM_WTSSESSION_CHANGE) {
            if (event->wParam == WTS_SESSION_LOCK)
                noteReason(SessionLocked, true);
            else if (event->wParam == WTS_SESSION_UNLOCK)
                noteReason(SessionLocked, false);
        } else if (event->message == WM_POWERBROADCAST) {
            if (event->wParam == PBT_APMSUSPEND)
                noteReason(Sleeping, true);
            else if (event->wParam == PBT_APMRESUMEAUTOMATIC)
                noteReason(Sleeping, false);
        }
        return false;
    }

private:
    HWND receiverWindow() { return reinterpret_cast<HWND>(receiver.winId()); }

    // Never shown; its native window receives the notifications.
    QWindow receiver;
    bool registered = false;
};

} // namespace

AwayWatcher *createAwayWatcher(QObject *parent)
{
    return new WindowsAwayWatcher(parent);
}
