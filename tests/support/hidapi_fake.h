#pragma once

// A stand-in for the hidapi library: the test binaries link these C functions
// in place of the real ones, so LightDevice runs unchanged against a simulated
// light. Every call is recorded.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace HidFake {

struct Call {
    // "hid_init", "hid_enumerate", "hid_open", "hid_open_path", "hid_write",
    // "hid_close", "hid_exit"
    QString function;
    // For the open, write and close calls: which light (1 = first enumerated,
    // 0 = none: a failed open, or a write to a null handle).
    int device = 0;
    QByteArray data; // for hid_write: the bytes written
};

// Resets the fake: one light attached, everything succeeds, no calls recorded.
void reset();

// Number of matching lights attached (0 = no light, 2 = two lights). hid_open
// without a serial number opens the first enumerated one, as hidapi does.
void setAttachedLights(int count);
// Makes hid_write fail (return -1).
void setWriteFails(bool fails);
// Makes hid_init fail (return -1).
void setInitFails(bool fails);
// Unplugs the light on every other open (for fault injection); until the
// next open, hid_enumerate finds no light either.
void setUnplugEveryOtherOpen(bool enabled);
// Makes hid_open fail while hid_enumerate still lists the attached lights,
// as for a light whose device node the user may not open.
void setOpenDenied(bool denied);

// Called with the bytes of every successful hid_write, as it happens (for a
// program that reports its light to another process); none by default.
void setWriteObserver(std::function<void(const QByteArray &report)> observer);

const QList<Call> &calls();
void clearCalls();
// The bytes of every successful hid_write, in order.
QList<QByteArray> writtenReports();
// Handles opened and not yet closed.
int openHandles();

} // namespace HidFake
