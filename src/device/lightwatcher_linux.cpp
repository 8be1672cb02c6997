// The Linux back-end of LightWatcher: udev's monitor of hidraw devices, read
// through a QSocketNotifier in the GUI thread. udev announces a device once
// its rules have run, so a light that arrives is ready to be opened by then.

#include "device/lightdevice.h"
#include "device/lightlog.h"
#include "device/lightwatcher.h"

#include <QByteArray>
#include <QString>
#include <QSocketNotifier>

#include <libudev.h>

#include <memory>

namespace {

struct UdevUnref {
    void operator()(udev *context) const { udev_unref(context); }
    void operator()(udev_monitor *monitor) const { udev_monitor_unref(monitor); }
    void operator()(udev_device *device) const { udev_device_unref(device); }
};
template <typename T> using UdevPointer = std::unique_ptr<T, UdevUnref>;

// The kernel names a HID device "BUS:VENDOR:PRODUCT.INSTANCE" in upper-case
// hex, and its hidraw device lies below it. The device path thus names the
// light also in a "remove" event, when sysfs has nothing left to ask.
bool isLight(udev_device *device)
{
    static const QByteArray marker =
        QString::asprintf(":%04X:%04X.", LightDevice::vendorId, LightDevice::productId).toLatin1();
    const char *path = udev_device_get_devpath(device);
    return path && QByteArray(path).contains(marker);
}

class UdevLightWatcher : public LightWatcher
{
public:
    UdevLightWatcher(UdevPointer<udev> udevContext, UdevPointer<udev_monitor> udevMonitor,
                     QObject *parent)
        : LightWatcher(parent)
        , context(std::move(udevContext))
        , monitor(std::move(udevMonitor))
        , notifier(udev_monitor_get_fd(monitor.get()), QSocketNotifier::Read)
    {
        connect(&notifier, &QSocketNotifier::activated, this, &UdevLightWatcher::readEvents);
    }

private:
    // The monitor's socket does not block: read until it is empty.
    void readEvents()
    {
        while (UdevPointer<udev_device> device{udev_monitor_receive_device(monitor.get())}) {
            if (!isLight(device.get()))
                continue;
            // "change" comes, for one, when the udev rule is applied to a light
            // that is already plugged in (udevadm trigger): it may now be opened.
            const QByteArray action(udev_device_get_action(device.get()));
            if (action == "add" || action == "change")
                notePlugIn();
            else if (action == "remove")
                noteUnplug();
        }
    }

    // Destroyed bottom up: the notifier before the monitor closes its socket,
    // the monitor before its context.
    UdevPointer<udev> context;
    UdevPointer<udev_monitor> monitor;
    QSocketNotifier notifier;
};

} // namespace

LightWatcher *createLightWatcher(QObject *parent)
{
    UdevPointer<udev> context{udev_new()};
    UdevPointer<udev_monitor> monitor{context ? udev_monitor_new_from_netlink(context.get(), "udev")
                                              : nullptr};
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0) {
        qCWarning(lcLight)
            << "Error: Cannot watch udev for the light; it is found with the next colour.";
        return new LightWatcher(parent);
    }
    return new UdevLightWatcher(std::move(context), std::move(monitor), parent);
}
