#pragma once

#include <QObject>

#include <array>
#include <cstdint>

struct hid_device_;

// The USB status light (HID, vendor 0x04D8, product 0xEC24). The device is
// closed and opened afresh before every report, so a light that was unplugged
// and plugged in again is picked up by the next colour; the outcome of each
// fresh open is announced with deviceConnected(), noDeviceConnected() or, for a
// light that is attached but may not be opened, deviceNotAccessible().
class LightDevice : public QObject
{
    Q_OBJECT

public:
    static constexpr unsigned short vendorId = 0x04D8;
    static constexpr unsigned short productId = 0xEC24;
    static constexpr int reportLength = 65;
    using Report = std::array<unsigned char, reportLength>;

    // Initialises hidapi and opens the light if one is present; emits nothing.
    LightDevice();
    // Closes the last handle and releases hidapi.
    ~LightDevice() override;

    // Closes the handle and opens the light again; emits the outcome. True
    // when the light is open.
    bool reconnect();
    // Reconnects, then writes the report. Returns hidapi's result: the number
    // of bytes written, or -1 when no light could be opened or the write failed.
    int writeReport(const Report &report);
    // Sends the colour report for red, green and blue; `extra` goes into byte 5.
    int setColor(unsigned char red, unsigned char green, unsigned char blue, unsigned char extra);

    // The 65-byte colour report (see setColor).
    static Report colorReport(unsigned char red, unsigned char green, unsigned char blue,
                              unsigned char extra);

signals:
    void noDeviceConnected();
    void deviceConnected();
    // The light is enumerated but the open failed: on Linux mostly the
    // missing udev rule.
    void deviceNotAccessible();

private:
    enum class OpenResult { opened, absent, notAccessible };
    OpenResult reopen();

    hid_device_ *handle = nullptr;
};
