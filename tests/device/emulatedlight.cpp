// GLib's headers first: they use the word "signals", which Qt defines.
#include <umockdev.h>

#include "emulatedlight.h"

#include <QFile>
#include <QMutexLocker>

#include <linux/capability.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A vendor-defined report of 64 bytes each way, as small lights of this kind
// describe themselves.
const QByteArray reportDescriptor = QByteArray::fromHex("0600ff"     // usage page (vendor)
                                                        "0901"       // usage 1
                                                        "a101"       // collection (application)
                                                        "19012940"   // usages 1 to 64
                                                        "150026ff00" // logical 0 to 255
                                                        "75089540"   // 64 bytes of 8 bits
                                                        "8102"       // input
                                                        "19012940"   // usages 1 to 64
                                                        "9102"       // output
                                                        "c0");       // end collection

// The sysfs paths of the devices of one plug-in, parents first.
struct SysfsPaths {
    QString hidName;
    QString usb, interface, hid, hidraw;
};

SysfsPaths sysfsPaths(int number, unsigned short productId)
{
    SysfsPaths paths;
    paths.hidName = QString::asprintf("0003:04D8:%04X.%04d", productId, number);
    paths.usb = QStringLiteral("/devices/pci0000:00/0000:00:14.0/usb1/1-%1").arg(number);
    paths.interface = paths.usb + QStringLiteral("/1-%1:1.0").arg(number);
    paths.hid = paths.interface + QLatin1Char('/') + paths.hidName;
    paths.hidraw = paths.hid + QStringLiteral("/hidraw/hidraw%1").arg(number - 1);
    return paths;
}

// The sysfs records of one plug-in (umockdev's record format): the USB device
// and interface, the HID device whose uevent hidapi reads for vendor, product,
// name and serial number, and the hidraw device with its node and the
// `device` link back to the HID device.
QString sysfsRecords(int number, unsigned short productId)
{
    const SysfsPaths paths = sysfsPaths(number, productId);
    return QStringLiteral("P: %1\n"
                          "E: SUBSYSTEM=usb\n"
                          "E: DEVTYPE=usb_device\n"
                          "A: idVendor=04d8\n"
                          "A: idProduct=%9\n"
                          "A: bcdDevice=0100\n"
                          "A: manufacturer=Nudora Test\n"
                          "A: product=Status Light\n"
                          "\n"
                          "P: %2\n"
                          "E: SUBSYSTEM=usb\n"
                          "E: DEVTYPE=usb_interface\n"
                          "A: bInterfaceClass=03\n"
                          "A: bInterfaceNumber=00\n"
                          "\n"
                          "P: %3\n"
                          "E: SUBSYSTEM=hid\n"
                          "E: DRIVER=hid-generic\n"
                          "E: HID_ID=0003:000004D8:0000%10\n"
                          "E: HID_NAME=Nudora Test Status Light\n"
                          "E: HID_PHYS=usb-0000:00:14.0-%5/input0\n"
                          "E: HID_UNIQ=\n"
                          "H: report_descriptor=%6\n"
                          "\n"
                          "P: %4\n"
                          "N: hidraw%7=00\n"
                          "E: SUBSYSTEM=hidraw\n"
                          "E: DEVNAME=/dev/hidraw%7\n"
                          "A: dev=243:%7\n"
                          "L: device=../../../%8\n")
        .arg(paths.usb, paths.interface, paths.hid, paths.hidraw)
        .arg(number)
        .arg(QString::fromLatin1(reportDescriptor.toHex()))
        .arg(number - 1)
        .arg(paths.hidName)
        .arg(QString::asprintf("%04x", productId), QString::asprintf("%04X", productId));
}

// Raises or lowers the capabilities that let root open any file, in the
// calling thread's effective set (the permitted set keeps them).
void setFileOverride(bool enabled)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        qFatal("capget: %s", std::strerror(errno));
    const __u32 override = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective = enabled ? data[0].effective | (data[0].permitted & override)
                                : data[0].effective & ~override;
    if (syscall(SYS_capset, &header, data) != 0)
        qFatal("capset: %s", std::strerror(errno));
}

} // namespace

EmulatedLight::EmulatedLight()
    : testbed(umockdev_testbed_new())
    , handler(umockdev_ioctl_base_new())
{
    g_signal_connect_data(handler, "handle-ioctl", reinterpret_cast<GCallback>(handleIoctl), this,
                          nullptr, GConnectFlags{});
    g_signal_connect_data(handler, "handle-write", reinterpret_cast<GCallback>(handleWrite), this,
                          nullptr, GConnectFlags{});
}

EmulatedLight::~EmulatedLight()
{
    unplug();
    g_object_unref(handler);
    g_object_unref(testbed);
}

bool EmulatedLight::underPreload()
{
    // umockdev_in_mock_environment() answers false even then (umockdev 0.17).
    return qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("libumockdev-preload.so"));
}

// As udev does it: the node answers before the "add" event, which umockdev
// sends as the last act of adding the devices.
QString EmulatedLight::plugIn(unsigned short productId)
{
    unplug();
    ++plugIns;
    product = productId;
    node = QStringLiteral("/dev/hidraw%1").arg(plugIns - 1);
    GError *error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, node.toUtf8().constData(), handler, &error))
        qFatal("umockdev cannot emulate %s: %s", qPrintable(node), error->message);
    if (!umockdev_testbed_add_from_string(
            testbed, sysfsRecords(plugIns, product).toUtf8().constData(), &error)) {
        qFatal("umockdev rejected the light: %s", error->message);
    }
    pluggedIn = true;
    return node;
}

// As the kernel does it: the device node goes first, then the "remove"
// event, then sysfs. A program that looks again when the event arrives finds
// no light to open.
void EmulatedLight::unplug()
{
    if (!pluggedIn)
        return;
    setAccessible(true);
    GError *error = nullptr;
    if (!umockdev_testbed_detach_ioctl(testbed, node.toUtf8().constData(), &error))
        qFatal("umockdev cannot detach %s: %s", qPrintable(node), error->message);
    QFile::remove(QString::fromUtf8(umockdev_testbed_get_root_dir(testbed)) + node);
    const SysfsPaths paths = sysfsPaths(plugIns, product);
    umockdev_testbed_uevent(testbed, (QStringLiteral("/sys") + paths.hidraw).toUtf8().constData(),
                            "remove");
    // Children first, so that no /sys/class link is left behind.
    for (const QString &device : {paths.hidraw, paths.hid, paths.interface, paths.usb}) {
        const QString sysPath = QStringLiteral("/sys") + device;
        umockdev_testbed_remove_device(testbed, sysPath.toUtf8().constData());
    }
    pluggedIn = false;
}

void EmulatedLight::setAccessible(bool accessibleNow)
{
    if (!pluggedIn || accessibleNow == accessible)
        return;
    const QString file = QString::fromUtf8(umockdev_testbed_get_root_dir(testbed)) + node;
    const QFile::Permissions readWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                         QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    if (!QFile::setPermissions(file, accessibleNow ? readWrite : QFile::Permissions()))
        qFatal("cannot change the mode of %s", qPrintable(file));
    setFileOverride(accessibleNow);
    accessible = accessibleNow;
}

void EmulatedLight::announceChange()
{
    if (!pluggedIn)
        return;
    const QString sysPath = QStringLiteral("/sys") + sysfsPaths(plugIns, product).hidraw;
    umockdev_testbed_uevent(testbed, sysPath.toUtf8().constData(), "change");
}

QList<EmulatedLight::Write> EmulatedLight::writes() const
{
    QMutexLocker locker(&mutex);
    return written;
}

// Runs on umockdev's worker thread. hidapi asks for the report descriptor's
// size when it opens the node (and newer versions for the descriptor itself).
int EmulatedLight::handleIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *)
{
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *argument = umockdev_ioctl_client_get_arg(client);
    GError *error = nullptr;
    if (request == HIDIOCGRDESCSIZE) {
        UMockdevIoctlData *size = umockdev_ioctl_data_resolve(argument, 0, sizeof(int), &error);
        if (!size)
            qFatal("umockdev: %s", error->message);
        const int descriptorSize = reportDescriptor.size();
        std::memcpy(size->data, &descriptorSize, sizeof descriptorSize);
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(size);
    } else if (request == HIDIOCGRDESC) {
        UMockdevIoctlData *descriptor =
            umockdev_ioctl_data_resolve(argument, 0, sizeof(hidraw_report_descriptor), &error);
        if (!descriptor)
            qFatal("umockdev: %s", error->message);
        hidraw_report_descriptor value{};
        value.size = static_cast<__u32>(reportDescriptor.size());
        std::memcpy(value.value, reportDescriptor.constData(), value.size);
        std::memcpy(descriptor->data, &value, sizeof value);
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(descriptor);
    } else {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
    }
    return TRUE;
}

// Runs on umockdev's worker thread: keeps the bytes and accepts them all.
int EmulatedLight::handleWrite(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self)
{
    auto *light = static_cast<EmulatedLight *>(self);
    UMockdevIoctlData *data = umockdev_ioctl_client_get_arg(client);
    {
        QMutexLocker locker(&light->mutex);
        light->written.append(
            {QString::fromUtf8(umockdev_ioctl_client_get_devnode(client)),
             QByteArray(reinterpret_cast<const char *>(data->data), data->data_len)});
    }
    umockdev_ioctl_client_complete(client, data->data_len, 0);
    return TRUE;
}
