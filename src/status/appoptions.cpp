/*
 * Keeps on/off options in the settings, written as a bool and compared as text when read.
 */
#include "status/appoptions.h"

#include <QVariant>

namespace {

// Renaming a key would orphan the choices saved under the old one, and they would no longer be
// read.
QString appOptionKey(AppOption option)
{
    switch (option) {
    case AppOption::KeepRunningInTray:
        return QStringLiteral("keepRunningInTray");
    case AppOption::TurnLightOffOnQuit:
        return QStringLiteral("turnLightOffOnQuit");
    }
    return QString();
}

} // namespace

bool readAppOption(const SettingsStore &settings, AppOption option)
{
    // QVariant would take any text but "false" and "0" for true.
    return settings.value(appOptionKey(option)).toString() == QLatin1String("true");
}

SettingsResult writeAppOption(SettingsStore &settings, AppOption option, bool on)
{
    return settings.setValue(appOptionKey(option), on);
}
