#pragma once

#include "settings/settingsstore.h"

#include <QObject>
#include <QString>

// The user's on/off options, each kept in settings.ini under a key of its
// own. A key that is missing, or holds neither true nor false, reads as the
// option's default and stays in the file as it is until the option is set.
enum class AppOption {
    KeepRunningInTray,       // closing the window hides it while a tray exists (off)
    TurnLightOffOnQuit,      // the light is painted black as Nudora quits (off)
    TurnLightOffWhileLocked, // the light is off while the screen is locked or asleep (on)
    FollowSlack,             // Slack's own state is read and shown on the light (off)
};

// The user's numbered choices: a status number 1 to 3, or 0 for "change
// nothing". A missing or unreadable key reads as the choice's default.
enum class AppChoice {
    CallStatus,       // the status shown during calls (0)
    SlackDndStatus,   // the status shown while Slack's Do Not Disturb is on (3)
    SlackOtherStatus, // the status shown while Slack shows a status not Nudora's (0)
};

// One row of the table of keys: the option's key in settings.ini and its
// default, as the file would hold it.
struct SettingKey {
    const char *key;
    const char *defaultValue;
};
SettingKey settingKey(AppOption option);
SettingKey settingKey(AppChoice choice);

bool readAppOption(const SettingsStore &settings, AppOption option);
int readAppChoice(const SettingsStore &settings, AppChoice choice);

// The options while Nudora runs: read from settings.ini once, changed only
// through the setters, which write the file and then announce the change.
// The menus show this state; nothing reads an option back from a widget.
// A write that fails leaves the new value in effect for the run, as every
// setting does, and returns the result for the caller to show.
class AppOptions : public QObject
{
    Q_OBJECT

public:
    // settings must outlive the options.
    explicit AppOptions(SettingsStore &settings, QObject *parent = nullptr);

    bool isOn(AppOption option) const;
    SettingsResult set(AppOption option, bool on);

    int choice(AppChoice choice) const;
    SettingsResult setChoice(AppChoice choice, int number);

signals:
    void optionChanged(AppOption option, bool on);
    void choiceChanged(AppChoice choice, int number);

private:
    SettingsStore &settings;
};
