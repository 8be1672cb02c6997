#pragma once

#include "settings/settingsstore.h"

#include <QString>

// The user's options, each kept in settings.ini under a key of its own. A key
// that is missing, or holds neither true nor false, reads as the option's
// default and stays in the file as it is until the option is set.
enum class AppOption {
    KeepRunningInTray,       // closing the window hides it while a tray exists (off)
    TurnLightOffOnQuit,      // the light is painted black as Nudora quits (off)
    TurnLightOffWhileLocked, // the light is off while the screen is locked or asleep (on)
};

bool readAppOption(const SettingsStore &settings, AppOption option);
// Sets the key and syncs the file.
SettingsResult writeAppOption(SettingsStore &settings, AppOption option, bool on);

// The status shown during calls: 1 to 3, or 0 ("Change nothing", also for a
// missing or unreadable key).
int readCallStatus(const SettingsStore &settings);
SettingsResult writeCallStatus(SettingsStore &settings, int number);
