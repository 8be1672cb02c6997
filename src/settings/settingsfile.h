#pragma once

#include <QString>
#include <QtGlobal>

// Where settings.ini lies, and what the settings store does to the file
// itself: keeping it private and telling whether a sync replaced it.

// Where a build keeps settings.ini.
enum class SettingsLocation {
    // Beside the executable, so that the program and its settings move
    // together (the portable build).
    BesideExecutable,
    // In the user's configuration folder: "nudora" in $XDG_CONFIG_HOME, or in
    // ~/.config when that is unset (what QStandardPaths::AppConfigLocation
    // gives for the application "nudora" of no organisation).
    UserConfiguration,
};

// The location this build uses: BesideExecutable when built with
// NUDORA_PORTABLE, UserConfiguration otherwise.
SettingsLocation builtSettingsLocation();

// The path of settings.ini at location; executableDirectory is used by
// BesideExecutable only. Reads the environment as QStandardPaths does at each
// call; creates nothing.
QString settingsFilePath(SettingsLocation location, const QString &executableDirectory);
// The path of settings.ini of this program: at builtSettingsLocation(), or in
// the directory given to overrideSettingsDirectory().
QString settingsFilePath();
// Makes settingsFilePath() use another directory (tests only).
void overrideSettingsDirectory(const QString &directory);

namespace SettingsFile {

// Enough of a file's identity to tell whether it was written or replaced:
// QSettings writes a new file and renames it over the old one, so on Unix the
// file's inode changes with every write; elsewhere its time and size do.
struct Version {
    bool exists = false;
    qint64 id = 0;       // the inode on Unix, 0 elsewhere
    qint64 modified = 0; // milliseconds since the epoch
    qint64 size = 0;

    bool operator==(const Version &other) const;
    bool operator!=(const Version &other) const { return !(*this == other); }
};

Version version(const QString &fileName);

// The file holds the Slack token: on Unix only its owner may read or write
// it. Creates a missing file empty and private, so that a later write by
// QSettings keeps those permissions; does nothing when the file exists or
// cannot be created. Missing folders on its path are created first, each
// open to its owner only.
void createPrivateIfMissing(const QString &fileName);
// Takes every permission away from group and others. The owner's permissions
// stay as they are: a file the user made read-only stays read-only. Only a
// regular file of this user's (or a link to one) is changed: a folder, or
// another user's file, of that name is left alone.
void keepPrivate(const QString &fileName);

// Removes what a save that was killed between writing and renaming left
// beside the file: the temporary copies "<file name>.XXXXXX" (six letters or
// digits) that QSaveFile writes, each a whole settings file, token included.
// Only regular files of this user's are removed, never a link. Call while no save of the
// file runs, as at start-up.
void removeLeftovers(const QString &fileName);

// The bytes of the file, or an empty array when it cannot be read.
QByteArray read(const QString &fileName);
// Replaces the file with bytes in one step (a new file renamed over the old
// one). Returns false when that failed; the file is then as it was.
bool replace(const QString &fileName, const QByteArray &bytes);

} // namespace SettingsFile
