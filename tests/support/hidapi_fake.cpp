#include "hidapi_fake.h"

#include <hidapi.h>

#include <cstring>
#include <cwchar>

struct hid_device_ {
    int device;
};

namespace {

struct State {
    int attached = 1;
    bool writeFails = false;
    bool initFails = false;
    bool unplugEveryOther = false;
    int opens = 0;
    int openHandles = 0;
    QList<HidFake::Call> calls;
};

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
}

const QList<Call> &calls()
{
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
    const bool unplugged = s.unplugEveryOther && s.opens % 2 == 0;
    const bool matches = vendor_id == 0x04D8 && product_id == 0xEC24 && serial_number == nullptr;
    if (!matches || s.attached == 0 || unplugged) {
        record("hid_open", 0);
        return nullptr;
    }
    // hidapi opens the first matching device it enumerates.
    record("hid_open", 1);
    ++s.openHandles;
    return new hid_device_{1};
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
    if (!device)
        return -1;
    if (state().writeFails) {
        record("hid_write", device->device);
        return -1;
    }
    record("hid_write", device->device,
           QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(length)));
    return static_cast<int>(length);
}

} // extern "C"
