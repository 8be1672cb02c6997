/*
 * Compares statuses and checks or fills the settings file that holds them. storeStatuses() goes
 * through SettingsStore, while hasAllStatusKeys() looks for keys 1 to 3 directly with QSettings.
 */
#include "teststatuses.h"

#include "settings/settingsfile.h"
#include "settings/settingsstore.h"

#include <QSettings>

bool sameStatus(const Status &a, const Status &b)
{
    return a.name == b.name && a.slackEmoji == b.slackEmoji && a.color == b.color &&
           a.color.spec() == b.color.spec();
}

bool hasAllStatusKeys(const QString &settingsFile)
{
    const QSettings settings(settingsFile, QSettings::IniFormat);
    for (int number = 1; number <= 3; ++number) {
        if (!settings.contains(statusKey(number)))
            return false;
    }
    return true;
}

void storeStatuses(const StatusArray &statuses)
{
    SettingsStore(settingsFilePath()).saveStatuses(statuses);
}
