#pragma once

#include "slack/slackcredentials.h"
#include "slack/slacktokenstore.h"

#include <QObject>
#include <QString>

#include <chrono>

class QDBusServiceWatcher;
class SettingsStore;
class StatusController;

// The one keeper of the Slack token: it loads it at start (the keyring, or
// settings.ini where there is none), takes new credentials from a sign-in,
// keeps a refreshed token, forgets it on disconnect, and says where it is
// kept. The token itself lives only in the controller's publisher, which
// receives it from here; settings.ini is read for it once.
//
// settings.ini says, with no secret, where the token is kept (key
// tokenStore: keyring, file or none), so a start without a Slack connection
// never asks the keyring. A keyring that is expected but absent or silent at
// start (it starts after Nudora at login, or waits for its password) is
// waited for: the token is read again when the Secret Service appears on the
// bus, when the keyring answers again, or at the next status change, and
// the latest status shown meanwhile reaches Slack once connected.
class SlackAccount : public QObject
{
    Q_OBJECT

public:
    enum class State {
        None,      // no Slack connection
        Waiting,   // a token is kept in the keyring, which has not answered yet
        Connected, // the controller has the token
    };
    Q_ENUM(State)

    // settings and controller must outlive the account.
    SlackAccount(SettingsStore &settings, StatusController &controller, QObject *parent = nullptr);
    ~SlackAccount() override;

    void setKeyringTimeout(std::chrono::milliseconds timeout);

    // Reads the stored token and connects the controller with it.
    void load();
    // Credentials from a sign-in: Slack is connected with them at once, and
    // they are kept.
    void signIn(const SlackCredentials &credentials);
    // Forgets the connection at once and deletes the stored token.
    void disconnect();

    State state() const { return current; }
    SlackTokenStore::Location location() const { return store->location(); }
    // The Options menu's line for where the token is kept; empty when none.
    QString locationText() const;

signals:
    void stateChanged(SlackAccount::State state);
    void locationChanged();
    // Credentials from a sign-in were taken (after stateChanged, if any).
    void signedIn();
    // Something the user should know (a store that failed, a keyring that
    // is waited for); empty when the last such message no longer holds.
    void message(const QString &text);

private:
    void connectController(SlackCredentials credentials);
    void setState(State state);
    void credentialsLoaded(const SlackCredentials &credentials, SlackTokenStore::Location location);
    void keyringUnavailable();
    void watchForKeyring();
    void retryWhileWaiting();
    void rememberLocation(SlackTokenStore::Location location);

    SettingsStore &settings;
    StatusController &controller;
    SlackTokenStore *store = nullptr;
    QDBusServiceWatcher *secretServiceWatcher = nullptr;
    State current = State::None;
    bool loading = false;
    bool keyringMissed = false;
};
