#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

// The status light as the Linux kernel shows it, emulated with umockdev: a USB
// HID device 04D8:EC24 in sysfs with a hidraw child and its /dev/hidrawN node.
// The real hidapi (hidraw backend) finds and opens it through libudev; the
// light answers hidapi's report descriptor ioctls and keeps every write.
//
// The process must run under umockdev's preload library (umockdev-wrapper),
// which redirects /sys and /dev into the testbed and delivers the testbed's
// uevents to udev monitors in this process.
class EmulatedLight
{
public:
    using Write = QPair<QString, QByteArray>; // device node, bytes written

    // Whether umockdev's preload library is loaded; nothing works without it.
    static bool underPreload();

    EmulatedLight();
    ~EmulatedLight();
    EmulatedLight(const EmulatedLight &) = delete;
    EmulatedLight &operator=(const EmulatedLight &) = delete;

    // Plugs the light in and returns its device node; monitors see "add" as
    // the last step, when the node already answers.
    // Like the kernel, every plug-in gets new names (hidraw0, hidraw1, ...):
    // umockdev cannot reuse one. Another product id makes it another HID
    // device of the same vendor.
    QString plugIn(unsigned short productId = 0xEC24);
    // Unplugs the light, if it is plugged in; monitors see "remove".
    void unplug();
    // Makes the device node of the light plugged in unreadable and unwritable
    // for this thread (file mode 0, and root's override capabilities
    // dropped), or undoes that.
    void setAccessible(bool accessible);
    // Sends "change" for the light plugged in, as udevadm trigger does.
    void announceChange();

    // Every write that reached the light, in order.
    QList<Write> writes() const;

private:
    // umockdev's "handle-ioctl" and "handle-write" signals (gboolean, gpointer).
    static int handleIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *);
    static int handleWrite(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self);

    UMockdevTestbed *testbed = nullptr;
    UMockdevIoctlBase *handler = nullptr;
    int plugIns = 0;
    bool pluggedIn = false;
    QString node; // of the latest plug-in
    bool accessible = true;
    unsigned short product = 0xEC24; // of the latest plug-in

    // Writes arrive on umockdev's worker thread.
    mutable QMutex mutex;
    QList<Write> written;
};
