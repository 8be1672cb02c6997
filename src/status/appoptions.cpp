#include "status/appoptions.h"

#include <QSettings>
#include <QVariant>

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

bool readAppOption(const QSettings &settings, AppOption option)
{
    // QVariant would take any text but "false" and "0" for true.
    return settings.value(appOptionKey(option)).toString() == QLatin1String("true");
}

void writeAppOption(QSettings &settings, AppOption option, bool on)
{
    settings.setValue(appOptionKey(option), on);
}
