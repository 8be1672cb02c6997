/*
 * Maps each option and choice to its key and default through two switch tables, and reads and
 * writes the values through a SettingsStore. AppOptions caches nothing itself: isOn() and choice()
 * parse the stored value on each call, and the setters use them to tell whether a value really
 * changes. The change signal follows the write and is sent whatever the write returned.
 */
#include "settings/appoptions.h"

#include <QVariant>

SettingKey settingKey(AppOption option)
{
    switch (option) {
    case AppOption::KeepRunningInTray:
        return {"keepRunningInTray", "false"};
    case AppOption::TurnLightOffOnQuit:
        return {"turnLightOffOnQuit", "false"};
    case AppOption::TurnLightOffWhileLocked:
        return {"turnLightOffWhileLocked", "true"};
    case AppOption::FollowSlack:
        return {"followSlack", "false"};
    }
    return {"", ""};
}

SettingKey settingKey(AppChoice choice)
{
    switch (choice) {
    case AppChoice::CallStatus:
        return {"callStatus", "0"};
    case AppChoice::SlackDndStatus:
        return {"slackDndStatus", "3"};
    case AppChoice::SlackOtherStatus:
        return {"slackOtherStatus", "0"};
    }
    return {"", ""};
}

bool readAppOption(const SettingsStore &settings, AppOption option)
{
    const SettingKey key = settingKey(option);
    // QVariant would take any text but "false" and "0" for true.
    const QString text = settings.value(QLatin1String(key.key)).toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    // Any other text, such as "yes" or "1", ends here: turnLightOffWhileLocked then reads as true,
    // followSlack as false.
    return QLatin1String(key.defaultValue) == QLatin1String("true");
}

int readAppChoice(const SettingsStore &settings, AppChoice choice)
{
    const SettingKey key = settingKey(choice);
    bool isNumber = false;
    const int number = settings.value(QLatin1String(key.key)).toString().toInt(&isNumber);
    // A stored "7" fails the range and "abc" leaves isNumber false; for slackDndStatus both read
    // as 3.
    if (isNumber && number >= 0 && number <= 3)
        return number;
    return QByteArray(key.defaultValue).toInt();
}

AppOptions::AppOptions(SettingsStore &settingsStore, QObject *parent)
    : QObject(parent)
    , settings(settingsStore)
{}

bool AppOptions::isOn(AppOption option) const
{
    return readAppOption(settings, option);
}

SettingsResult AppOptions::set(AppOption option, bool on)
{
    // Compared before the write, as afterwards isOn() would already give the new value. Setting a
    // missing key to its default writes it but emits nothing.
    const bool changed = isOn(option) != on;
    const SettingsResult result = settings.setValue(QLatin1String(settingKey(option).key), on);
    if (changed)
        emit optionChanged(option, on);
    return result;
}

int AppOptions::choice(AppChoice which) const
{
    return readAppChoice(settings, which);
}

SettingsResult AppOptions::setChoice(AppChoice which, int number)
{
    // Callers must keep to 0 to 3, because readAppChoice() takes any other stored number for the
    // default.
    Q_ASSERT(number >= 0 && number <= 3);
    const bool changed = choice(which) != number;
    const SettingsResult result = settings.setValue(QLatin1String(settingKey(which).key), number);
    if (changed)
        emit choiceChanged(which, number);
    return result;
}
