// Part of nudora_fakelight's window module, on the hidapi fake: every report
// handed to hid_write is printed on stdout as a line "report <hex>", so that a
// test in another process sees what the light got. settings.ini goes to the
// folder in NUDORA_TEST_SETTINGS_DIR.

#include "hidapi_fake.h"
#include "status/settingsfile.h"

#include <QByteArray>

#include <cstdio>

namespace {

// Runs when the launcher loads the module, before the instance starts.
const bool prepared = [] {
    const QByteArray settingsFolder = qgetenv("NUDORA_TEST_SETTINGS_DIR");
    if (!settingsFolder.isEmpty())
        overrideSettingsDirectory(QString::fromLocal8Bit(settingsFolder));
    HidFake::setWriteObserver([](const QByteArray &report) {
        std::printf("report %s\n", report.toHex().constData());
        std::fflush(stdout);
    });
    return true;
}();

} // namespace
