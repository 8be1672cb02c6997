#pragma once

#include "slack/slackcredentials.h"
#include "slack/slackcredentialsfile.h"

#include <QObject>
#include <QString>

#include <chrono>

class Keyring;

// Decides where the Slack credentials live and keeps them there: the system
// keyring when it answers, otherwise the enciphered keys of settings.ini
// (token, refreshToken, tokenExpiry). Never in plain text.
//
// Credentials found in settings.ini are newer than any in the keyring (every
// write to the keyring removes them from the file), so load() moves them into
// the keyring and removes them from the file only once the keyring confirmed
// the write.
//
// Every operation is asynchronous and ends in exactly one signal. A later
// operation supersedes an earlier one still running: the earlier one emits
// nothing more and changes settings.ini no more. The keyring runs its jobs in
// order, so what the last operation did is what stays. The credentials are
// never logged.
class SlackTokenStore : public QObject
{
    Q_OBJECT

public:
    enum class Location {
        None,         // nothing stored
        Keyring,      // the system keyring
        SettingsFile, // settings.ini, enciphered (no keyring answered)
    };
    Q_ENUM(Location)

    // settings must outlive the store.
    explicit SlackTokenStore(SettingsStore &settings, QObject *parent = nullptr);
    ~SlackTokenStore() override;

    // How long each keyring job may take before the keyring counts as absent.
    void setKeyringTimeout(std::chrono::milliseconds timeout);

    // Finds the stored credentials (moving those of settings.ini into the
    // keyring): loaded, with Location::None and empty credentials when none
    // are stored; failed first when the keyring could not be read.
    void load();
    // The same for credentials already read from settings.ini: moves them
    // into the keyring (loaded, with where they stay).
    void keepFileCredentials(const SlackCredentials &credentials);
    // Stores credentials: stored, or failed when neither place took them.
    void store(const SlackCredentials &credentials);
    // Deletes the credentials from both places: removed, or failed when
    // either still holds them.
    void remove();

    // Where the credentials last loaded or stored live.
    Location location() const { return currentLocation; }

    // The Options menu's entry for where the credentials live while Slack is
    // connected ("Slack token: in the system keyring", ...); empty for None.
    static QString locationText(Location location);

    // The entry's name in the keyring (service "Nudora", key "slack"); its
    // secret is a JSON object {"token", "refreshToken", "expiresAt"}.
    static QString keyringService();
    static QString keyringKey();

signals:
    void loaded(const SlackCredentials &credentials, SlackTokenStore::Location location);
    void stored(SlackTokenStore::Location location);
    void failed(const QString &reason);
    void removed();
    // At load, before loaded(None): the keyring was not there, or did not
    // answer, so a token it keeps may still come.
    void keyringUnavailable();
    // The keyring answers again after a request it had left unanswered.
    void keyringAnswersAgain();

private:
    void readKeyring(int operation);
    void migrate(int operation, const SlackCredentials &credentials);
    void finishLoad(int operation, const SlackCredentials &credentials, Location location);
    void deleteAbandonedWrite();
    bool isCurrent(int operation) const { return operation == currentOperation; }

    SlackCredentialsFile file;
    Keyring *keyring = nullptr;
    int currentOperation = 0;
    // A keyring write given up on may still land after the token went to
    // settings.ini instead; its entry is deleted once the keyring answers.
    bool abandonedWriteOwed = false;
    Location currentLocation = Location::None;
};
