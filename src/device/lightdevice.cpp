#include "device/lightdevice.h"

#include "device/lightlog.h"

#include <hidapi.h>

Q_LOGGING_CATEGORY(lcLight, "nudora.light")

LightDevice::LightDevice()
{
    if (hid_init() < 0)
        qCWarning(lcLight) << "Error: Problem initializing the hidapi library.";
    // The first open is silent: the window learns about the light with the
    // first colour it sends.
    handle = hid_open(vendorId, productId, nullptr);
}

LightDevice::~LightDevice()
{
    if (handle)
        hid_close(handle);
    hid_exit();
}

bool LightDevice::reconnect()
{
    return reopen() == OpenResult::opened;
}

// A failed open is told apart by asking hidapi whether the light is there.
LightDevice::OpenResult LightDevice::reopen()
{
    if (handle)
        hid_close(handle);
    handle = hid_open(vendorId, productId, nullptr);
    if (handle) {
        emit deviceConnected();
        return OpenResult::opened;
    }
    hid_device_info *found = hid_enumerate(vendorId, productId);
    const bool attached = found != nullptr;
    hid_free_enumeration(found);
    if (attached) {
        emit deviceNotAccessible();
        return OpenResult::notAccessible;
    }
    emit noDeviceConnected();
    return OpenResult::absent;
}

int LightDevice::writeReport(const Report &report)
{
    switch (reopen()) {
    case OpenResult::absent:
        qCWarning(lcLight) << "Error: No device connected.";
        return -1;
    case OpenResult::notAccessible:
        qCWarning(lcLight) << "Error: The light is connected but cannot be opened.";
        return -1;
    case OpenResult::opened:
        break;
    }
    const int written = hid_write(handle, report.data(), report.size());
    if (written < 0)
        qCWarning(lcLight) << "Error: Problem writing to hid device.";
    return written;
}

int LightDevice::setColor(unsigned char red, unsigned char green, unsigned char blue,
                          unsigned char extra)
{
    return writeReport(colorReport(red, green, blue, extra));
}

// Colour report layout:
//   byte 0      0x00  report number (the light uses no numbered reports)
//   bytes 1-2   0x0A 0x04
//   bytes 3-4   0x00
//   byte 5      extra
//   bytes 6-8   blue, green, red
//   bytes 9-64  0x00
LightDevice::Report LightDevice::colorReport(unsigned char red, unsigned char green,
                                             unsigned char blue, unsigned char extra)
{
    Report report{};
    report[1] = 0x0A;
    report[2] = 0x04;
    report[5] = extra;
    report[6] = blue;
    report[7] = green;
    report[8] = red;
    return report;
}
