#pragma once

#include <QString>
#include <QTemporaryDir>

// A settings folder of the test's own while it lives: the status type
// registered, a folder "settings" inside a fresh temporary folder, and the
// application's settings directory pointed at it. Destruction points the
// settings directory back at its default and removes the folder.
class SettingsFolder
{
public:
    SettingsFolder();
    ~SettingsFolder();
    SettingsFolder(const SettingsFolder &) = delete;
    SettingsFolder &operator=(const SettingsFolder &) = delete;

    // False when the folder could not be made; check it first.
    bool isValid() const { return valid; }
    // The folder (it exists until the test removes it).
    QString path() const;
    // settings.ini in it, where the application keeps its settings.
    QString filePath() const;

private:
    QTemporaryDir temporary;
    bool valid = false;
};
