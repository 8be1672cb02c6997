/*
 * Simulates hidapi with one process-wide State that the HidFake setters configure and the C
 * functions read and change. A light is a number from 1 to the attached count, from which its path
 * and serial number are computed, and a handle holds that number. The C functions log themselves
 * through record(), so a test can read back the order of calls and the bytes. The state outlives a
 * test, so reset() belongs before the next one.
 */
#include "hidapi_fake.h"

#include <hidapi.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

struct hid_device_ {
    int device;
};

namespace {

struct State {
    int attached = 1;
    bool writeFails = false;
    bool initFails = false;
    bool unplugEveryOther = false;
    bool openDenied = false;
    bool unpluggedNow = false; // by unplugEveryOther, at the last open
    // Counts the hid_open calls since reset(), failed ones included; its parity decides which open
    // finds the light unplugged.
    int opens = 0;
    int openHandles = 0;
    QList<HidFake::Call> calls;
    std::function<void(const QByteArray &)> writeObserver;
};

// The attached lights in hidapi's enumeration order: light n (1-based) is the
// n-th enumerated. Paths and serial numbers sort the other way round, so code
// that picks a light by path or serial number instead of taking the first
// enumerated one drives a different light.
QByteArray lightPath(int light, int count)
{
    // With two lights, light 1 is /dev/hidraw1 and light 2 is /dev/hidraw0.
    return "/dev/hidraw" + QByteArray::number(count - light);
}

std::wstring lightSerial(int light, int count)
{
    return L"NL" + std::to_wstring(1000 + count - light);
}

State &state()
{
    static State s;
    return s;
}

void record(const char *function, int device = 0, const QByteArray &data = QByteArray())
{
    state().calls.append({QString::fromLatin1(function), device, data});
}

} // namespace

namespace HidFake {

void reset()
{
    // Close the handles first: one opened before and closed after the reset would bring
    // openHandles() from 0 to -1.
    state() = State();
}

void setAttachedLights(int count)
{
    state().attached = count;
}

void setWriteFails(bool fails)
{
    state().writeFails = fails;
}

void setInitFails(bool fails)
{
    state().initFails = fails;
}

void setUnplugEveryOtherOpen(bool enabled)
{
    state().unplugEveryOther = enabled;
    // Lets hid_enumerate find the light again at once. The count of opens runs on, so after an odd
    // number the next open is the unplugged one.
    state().unpluggedNow = false;
}

void setOpenDenied(bool denied)
{
    state().openDenied = denied;
}

void setWriteObserver(std::function<void(const QByteArray &report)> observer)
{
    state().writeObserver = std::move(observer);
}

const QList<Call> &calls()
{
    // A reference to the live list: later hid_ calls add to it, and clearCalls() or reset()
    // empties it.
    return state().calls;
}

void clearCalls()
{
    state().calls.clear();
}

QList<QByteArray> writtenReports()
{
    QList<QByteArray> reports;
    for (const Call &call : state().calls) {
        // Failed writes are recorded without data, so the empty check leaves them out.
        if (call.function == QLatin1String("hid_write") && !call.data.isEmpty())
            reports.append(call.data);
    }
    return reports;
}

int openHandles()
{
    return state().openHandles;
}

} // namespace HidFake

extern "C" {

int HID_API_EXPORT hid_init(void)
{
    record("hid_init");
    return state().initFails ? -1 : 0;
}

int HID_API_EXPORT hid_exit(void)
{
    record("hid_exit");
    return 0;
}

hid_device *HID_API_EXPORT hid_open(unsigned short vendor_id, unsigned short product_id,
                                    const wchar_t *serial_number)
{
    State &s = state();
    ++s.opens;
    // With unplugEveryOther on, opens 1 and 3 find the light while 2 and 4 do not.
    s.unpluggedNow = s.unplugEveryOther && s.opens % 2 == 0;
    const bool matches = vendor_id == 0x04D8 && product_id == 0xEC24;
    // Like hidapi: the first enumerated light, or the one with that serial number.
    int light = 0;
    for (int n = 1; matches && !s.unpluggedNow && !s.openDenied && n <= s.attached && light == 0;
         ++n) {
        if (!serial_number || lightSerial(n, s.attached) == serial_number)
            light = n;
    }
    record("hid_open", light);
    if (light == 0)
        return nullptr;
    ++s.openHandles;
    return new hid_device_{light};
}

hid_device *HID_API_EXPORT hid_open_path(const char *path)
{
    State &s = state();
    int light = 0;
    // Paths follow from the present count, so an old one can come to name another light:
    // /dev/hidraw0 is light 2 of two, but light 1 when one is attached. Opens by path neither
    // count towards unplugEveryOther nor heed it.
    for (int n = 1; path && !s.openDenied && n <= s.attached && light == 0; ++n) {
        if (lightPath(n, s.attached) == path)
            light = n;
    }
    record("hid_open_path", light);
    if (light == 0)
        return nullptr;
    ++s.openHandles;
    return new hid_device_{light};
}

struct hid_device_info *HID_API_EXPORT hid_enumerate(unsigned short vendor_id,
                                                     unsigned short product_id)
{
    State &s = state();
    record("hid_enumerate");
    // An id of 0 matches any vendor or product, as in hidapi; hid_open above wants the exact ids.
    const bool vendorMatches = vendor_id == 0 || vendor_id == 0x04D8;
    const bool productMatches = product_id == 0 || product_id == 0xEC24;
    if (!vendorMatches || !productMatches || s.unpluggedNow)
        return nullptr;
    hid_device_info *first = nullptr;
    // next points at the link to fill, first the list head and then the last node's next, which
    // keeps the lights in order; calloc leaves the final link null.
    hid_device_info **next = &first;
    for (int n = 1; n <= s.attached; ++n) {
        auto *info = static_cast<hid_device_info *>(std::calloc(1, sizeof(hid_device_info)));
        // The strings are heap copies because hid_free_enumeration passes them to free().
        info->path = strdup(lightPath(n, s.attached).constData());
        info->vendor_id = 0x04D8;
        info->product_id = 0xEC24;
        info->serial_number = wcsdup(lightSerial(n, s.attached).c_str());
        info->manufacturer_string = wcsdup(L"");
        info->product_string = wcsdup(L"Status Light");
        *next = info;
        next = &info->next;
    }
    return first;
}

void HID_API_EXPORT hid_free_enumeration(struct hid_device_info *devices)
{
    while (devices) {
        hid_device_info *next = devices->next;
        std::free(devices->path);
        std::free(devices->serial_number);
        std::free(devices->manufacturer_string);
        std::free(devices->product_string);
        std::free(devices);
        devices = next;
    }
}

void HID_API_EXPORT hid_close(hid_device *device)
{
    if (!device)
        return;
    record("hid_close", device->device);
    --state().openHandles;
    delete device;
}

int HID_API_EXPORT hid_write(hid_device *device, const unsigned char *data, size_t length)
{
    if (!device) {
        record("hid_write", 0);
        return -1;
    }
    if (state().writeFails) {
        record("hid_write", device->device);
        return -1;
    }
    const QByteArray report(reinterpret_cast<const char *>(data), static_cast<int>(length));
    // Recorded before the observer runs, so an observer that reads calls() finds this write in it.
    record("hid_write", device->device, report);
    if (state().writeObserver)
        state().writeObserver(report);
    return static_cast<int>(length);
}

} // extern "C"
