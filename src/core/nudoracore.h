#pragma once

#include "settings/appoptions.h"
#include "settings/settingsstore.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class AwayWatcher;
class CallWatcher;
class LightWatcher;
class MqttBridge;
class MqttPasswordStore;
class SlackAccount;
class SlackFollower;
class StatusController;
struct MqttSettings;

// The program below its window, built once for the life of the running
// instance: settings.ini, the status controller, the light watcher, the
// Slack account, the options, the watchers of calls and of the screen lock,
// and the follower of Slack's own state (reading while "Follow Slack" is on,
// Slack is connected and nobody is away). Windows, the tray and later starts only send it commands
// and show its state; it builds no widget.
class NudoraCore : public QObject
{
    Q_OBJECT

public:
    // Opens settings.ini (writing the default statuses where missing) and
    // builds the parts; nothing is shown or read from the keyring until
    // start().
    explicit NudoraCore(QObject *parent = nullptr);
    ~NudoraCore() override;

    // What writing the default statuses came to, for the user to see.
    const SettingsResults &openingResults() const { return defaultsWritten; }

    // Shows the first status — `firstStatus` (1 to 3, a command given at
    // start) or else status 1 —, reads the Slack token and starts the
    // watchers the options ask for.
    void start(int firstStatus = 0);

    StatusController &controller() { return *statusController; }
    const StatusController &controller() const { return *statusController; }
    SlackAccount &slackAccount() { return *account; }
    SlackFollower &slackFollower() { return *follower; }
    AppOptions &options() { return *appOptions; }
    // Shared with each customisation form, which may outlive the window.
    std::shared_ptr<SettingsStore> settingsStore() const { return settings; }

    // Reads the statuses again after the customisation form saved them; the
    // shown status is not applied again.
    void reloadStatuses();

    // "Start at login": the autostart entry itself is the state.
    bool startsAtLogin() const;
    // False, with the reason in `error`, when the entry could not be changed.
    bool setStartAtLogin(bool on, QString *error);

    // Whether the screen lock can be followed on this system (true while the
    // option is off).
    bool lockIsKnown() const;

    // The MQTT bridge; null where this build has no MQTT.
    MqttBridge *mqttBridge() const { return bridge; }
    // New MQTT settings from the user: kept in settings.ini (the password,
    // when changed, in the keyring or enciphered there) and put into effect.
    // False when settings.ini could not be written.
    bool configureMqtt(const MqttSettings &settings, const QString &password, bool passwordChanged);

signals:
    void statusesChanged();
    void lockSourceChanged();
    // A failure of MQTT the user should know about (once, not per attempt).
    void mqttMessage(const QString &text);

private:
    void followOption(AppOption option, bool on);
    void followChoice(AppChoice choice, int number);
    // Starts or stops the watchers; a watcher stopped leaves the controller
    // as if nothing happened.
    void watchCalls(bool on);
    void watchScreenLock(bool on);
    void quitting();
    void startMqtt();
    // Reads Slack while "Follow Slack" is on, Slack is connected and nobody
    // is away; at once on a return from away.
    void updateSlackFollowing();
    void followSlackChoices();

    std::shared_ptr<SettingsStore> settings;
    SettingsResults defaultsWritten;
    // Children.
    StatusController *statusController = nullptr;
    AppOptions *appOptions = nullptr;
    SlackAccount *account = nullptr;
    LightWatcher *lightWatcher = nullptr;
    // Children, each while its option is on.
    QPointer<AwayWatcher> awayWatcher;
    CallWatcher *callWatcher = nullptr;
    // Children where the build has MQTT.
    MqttBridge *bridge = nullptr;
    MqttPasswordStore *mqttPasswords = nullptr;
    bool mqttPasswordLoaded = false;
    SlackFollower *follower = nullptr;
    bool wasAway = false;
};
