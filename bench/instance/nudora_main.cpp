// The program as main() runs it, on the simulated light, with settings.ini in
// the folder named by NUDORA_BENCH_SETTINGS_DIR.

#include "launcher/console.h"
#include "launcher/launcher.h"
#include "app/startup.h"
#include "settings/settingsfile.h"

#include <QByteArray>

int main(int argc, char *argv[])
{
    const QByteArray settingsFolder = qgetenv("NUDORA_BENCH_SETTINGS_DIR");
    if (!settingsFolder.isEmpty())
        overrideSettingsDirectory(QString::fromLocal8Bit(settingsFolder));
    attachParentConsole();
    return runNudora(argc, argv, runInstance);
}
