#pragma once

#include "status/status.h"

#include <QString>

class QSettings;

// settings.ini beside the executable holds the three statuses (keys status1
// to status3, serialized Status values) and the enciphered Slack token (key
// token). Every write is followed at once by a sync; a failed sync is shown to
// the user in a modal message box ("Access Error" or "Format Error").

// The path of settings.ini: the executable's directory followed by
// "/settings.ini".
QString settingsFilePath();
// Makes settingsFilePath() use another directory (tests only).
void overrideSettingsDirectory(const QString &directory);

// The settings key of status number 1 to 3.
QString statusKey(int number);

// True when all three status keys are present, whatever they hold.
bool hasAllStatuses(QSettings *settings);
// Writes the default of each missing status key; present keys, readable or
// not, are left as they are. On a first start all three defaults are written.
void ensureDefaultStatuses(QSettings *settings);
// Reads the three statuses; a value that is not a Status reads as Status().
void loadStatuses(QSettings *settings, StatusArray &statuses);
// Reads the three statuses for editing: a missing key gives its own default,
// a present key what it holds.
void loadStatusesOrDefaults(QSettings *settings, StatusArray &statuses);
// Writes the three statuses in order, each synced before the next.
void saveStatuses(QSettings *settings, const StatusArray &statuses);

// Syncs the file, keeps it private to its owner (taking nothing but group and
// others' permissions) and reports a failure in a message box. The lines of
// status keys this settings object has not written stay in the file as they
// were, so that a value it could not read is never replaced. Returns true
// when the sync worked.
bool syncSettings(QSettings *settings);
