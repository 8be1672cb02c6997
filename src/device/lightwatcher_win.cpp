// The Windows back-end of LightWatcher: WM_DEVICECHANGE for the HID device
// interface class, sent to a hidden window of our own and read with a native
// event filter. The interface name of a HID device carries its vendor and
// product ("\\?\HID#VID_04D8&PID_EC24#..."), in a removal too.

#include "device/lightdevice.h"
#include "device/lightlog.h"
#include "device/lightwatcher.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QWindow>

#include <windows.h>

#include <dbt.h>
#include <initguid.h>

#include <hidclass.h>

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using NativeResult = qintptr;
#else
using NativeResult = long;
#endif

// Arrivals and removals both pass through this check, which needs only the name in the message, so
// it works when the device is already gone.
bool isLight(const DEV_BROADCAST_DEVICEINTERFACE_W *device)
{
    // Built on the first call and kept. %04X pads to four hexadecimal digits, so 0x4D8 gives
    // "04D8", the form used in interface names.
    static const QString marker =
        QString::asprintf("VID_%04X&PID_%04X", LightDevice::vendorId, LightDevice::productId);
    // The name runs on past the declared end of the structure up to its terminating zero. The case
    // of its letters may differ from the marker's.
    return QString::fromWCharArray(device->dbcc_name).contains(marker, Qt::CaseInsensitive);
}

class WindowsLightWatcher : public LightWatcher, public QAbstractNativeEventFilter
{
public:
    explicit WindowsLightWatcher(QObject *parent)
        : LightWatcher(parent)
    {
        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = GUID_DEVINTERFACE_HID;
        // Asking for the window handle creates the native window if there is none yet, so it
        // exists before the registration that names it.
        notification =
            RegisterDeviceNotificationW(receiverWindow(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!notification) {
            qCWarning(lcLight)
                << "Error: Cannot watch for the light; it is found with the next colour.";
            return;
        }
        // The filter belongs to the application object, which therefore has to exist before a
        // watcher is made.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~WindowsLightWatcher() override
    {
        // A null handle means that the constructor stopped early, so no filter was installed
        // either.
        if (!notification)
            return;
        // The receiver window is a member and outlives this body, so the registration ends while
        // its window still exists.
        QCoreApplication::instance()->removeNativeEventFilter(this);
        UnregisterDeviceNotification(notification);
    }

    WindowsLightWatcher(const WindowsLightWatcher &) = delete;
    WindowsLightWatcher &operator=(const WindowsLightWatcher &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, NativeResult *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *event = static_cast<const MSG *>(message);
        // The filter sees the messages of other windows too; only those sent to our own receiver
        // count.
        if (event->hwnd != receiverWindow() || event->message != WM_DEVICECHANGE)
            return false;
        const bool arrival = event->wParam == DBT_DEVICEARRIVAL;
        // This test has to come before lParam is read: other device events, such as
        // DBT_DEVNODES_CHANGED, carry no structure there.
        if (!arrival && event->wParam != DBT_DEVICEREMOVECOMPLETE)
            return false;
        const auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(event->lParam);
        // Only the common header may be read until its type shows that the larger interface
        // structure follows.
        if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
            !isLight(reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W *>(header)))
            return false;
        if (arrival)
            notePlugIn();
        else
            noteUnplug();
        // False lets Qt handle the message as usual; the watcher only listens.
        return false;
    }

private:
    HWND receiverWindow() { return reinterpret_cast<HWND>(receiver.winId()); }

    // Never shown; its native window receives the notifications.
    QWindow receiver;
    HDEVNOTIFY notification = nullptr;
};

} // namespace

LightWatcher *createLightWatcher(QObject *parent)
{
    return new WindowsLightWatcher(parent);
}
