#pragma once

#include "settings/settingsstore.h"
#include "slack/slackcredentials.h"

// Where the Slack credentials live when no system keyring takes them: the
// keys token and refreshToken of settings.ini, enciphered (settingssecret.h),
// and tokenExpiry (ISO 8601 in UTC). The settings store must outlive it.
class SlackCredentialsFile
{
public:
    explicit SlackCredentialsFile(SettingsStore &settingsStore)
        : settings(settingsStore)
    {}

    // Whether a token is kept (the key token holds a non-empty text, whether
    // or not it deciphers).
    bool holdsToken() const;
    // The credentials kept; an empty token when none is kept or it does not
    // decipher.
    SlackCredentials read() const;
    // Keeps credentials in one write; an empty refresh token or an invalid
    // expiry removes its key. When the write fails, the file and the values
    // in effect stay as they were.
    SettingsResult write(const SlackCredentials &credentials);
    // Removes the three keys.
    SettingsResult clear();

private:
    SettingsStore &settings;
};
