#pragma once

#include "status/settingsstore.h"

#include <QString>

// The user's options, each kept in settings.ini under a key of its own. Both
// are off unless the key holds true; a value that is neither true nor false
// reads as off and stays in the file as it is until the option is set.
enum class AppOption {
    KeepRunningInTray,  // closing the window hides it while a tray exists
    TurnLightOffOnQuit, // the light is painted black as Nudora quits
};

bool readAppOption(const SettingsStore &settings, AppOption option);
// Sets the key and syncs the file.
SettingsResult writeAppOption(SettingsStore &settings, AppOption option, bool on);
