/*
 * Swaps the application's settings directory for a temporary one; the destructor body clears the
 * override before the temporary member deletes the folder.
 */
#include "settingsfolder.h"

#include "settings/settingsfile.h"
#include "status/status.h"

#include <QDir>

SettingsFolder::SettingsFolder()
{
    registerStatusType();
    valid = temporary.isValid() && QDir(temporary.path()).mkdir(QStringLiteral("settings"));
    overrideSettingsDirectory(path());
}

SettingsFolder::~SettingsFolder()
{
    overrideSettingsDirectory(QString());
}

QString SettingsFolder::path() const
{
    return temporary.filePath(QStringLiteral("settings"));
}

QString SettingsFolder::filePath() const
{
    return settingsFilePath();
}
