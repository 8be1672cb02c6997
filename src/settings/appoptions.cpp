#include "settings/appoptions.h"

#include <QVariant>

namespace {

QString appOptionKey(AppOption option)
{
    switch (option) {
    case AppOption::KeepRunningInTray:
        return QStringLiteral("keepRunningInTray");
    case AppOption::TurnLightOffOnQuit:
        return QStringLiteral("turnLightOffOnQuit");
    case AppOption::TurnLightOffWhileLocked:
        return QStringLiteral("turnLightOffWhileLocked");
    }
    return QString();
}

bool appOptionDefault(AppOption option)
{
    return option == AppOption::TurnLightOffWhileLocked;
}

const QString callStatusKey = QStringLiteral("callStatus");

} // namespace

bool readAppOption(const SettingsStore &settings, AppOption option)
{
    // QVariant would take any text but "false" and "0" for true.
    const QString text = settings.value(appOptionKey(option)).toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return appOptionDefault(option);
}

SettingsResult writeAppOption(SettingsStore &settings, AppOption option, bool on)
{
    return settings.setValue(appOptionKey(option), on);
}

int readCallStatus(const SettingsStore &settings)
{
    bool isNumber = false;
    const int number = settings.value(callStatusKey).toString().toInt(&isNumber);
    return isNumber && number >= 1 && number <= 3 ? number : 0;
}

SettingsResult writeCallStatus(SettingsStore &settings, int number)
{
    return settings.setValue(callStatusKey, number);
}
