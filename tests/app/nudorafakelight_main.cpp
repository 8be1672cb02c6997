// Nudora as main() runs it, on the hidapi fake instead of a light: every
// report handed to hid_write is printed on stdout as a line "report <hex>", so
// that a test in another process sees what the light got. settings.ini goes to
// the folder in NUDORA_TEST_SETTINGS_DIR.

#include "hidapi_fake.h"

#include "launcher/console.h"
#include "launcher/launcher.h"
#include "app/startup.h"
#include "settings/settingsfile.h"

#include <QByteArray>

#include <cstdio>

int main(int argc, char *argv[])
{
    const QByteArray settingsFolder = qgetenv("NUDORA_TEST_SETTINGS_DIR");
    if (!settingsFolder.isEmpty())
        overrideSettingsDirectory(QString::fromLocal8Bit(settingsFolder));
    HidFake::setWriteObserver([](const QByteArray &report) {
        std::printf("report %s\n", report.toHex().constData());
        std::fflush(stdout);
    });
    attachParentConsole();
    return runNudora(argc, argv, runInstance);
}
