#pragma once

#include "status/status.h"

// The same name, emoji and colour (its spec included).
bool sameStatus(const Status &a, const Status &b);

// Whether the settings file holds all three status keys, whatever they hold.
bool hasAllStatusKeys(const QString &settingsFile);

// Saves the three statuses in the settings file, as the customisation form
// saves them.
void storeStatuses(const StatusArray &statuses);
