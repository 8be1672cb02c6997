// Part of nudora_bench_nudora's window module: settings.ini in the folder
// named by NUDORA_BENCH_SETTINGS_DIR.

#include "status/settingsfile.h"

#include <QByteArray>

namespace {

// Runs when the launcher loads the module, before the instance starts.
const bool prepared = [] {
    const QByteArray settingsFolder = qgetenv("NUDORA_BENCH_SETTINGS_DIR");
    if (!settingsFolder.isEmpty())
        overrideSettingsDirectory(QString::fromLocal8Bit(settingsFolder));
    return true;
}();

} // namespace
