#include "core/nudoracore.h"

#include "control/statuscontroller.h"
#include "desktop/autostart.h"
#include "device/lightwatcher.h"
#include "presence/awaywatcher.h"
#include "presence/callwatcher.h"
#include "settings/settingsfile.h"
#include "slack/slackaccount.h"
#include "slack/slackapi.h"
#include "slack/slackfollower.h"

#ifdef NUDORA_WITH_MQTT
#include "mqtt/mqttbridge.h"
#include "mqtt/mqttpasswordstore.h"
#endif
#include "mqtt/mqttsettings.h"

#include <QCoreApplication>

NudoraCore::NudoraCore(QObject *parent)
    : QObject(parent)
    , settings(std::make_shared<SettingsStore>(settingsFilePath()))
{
    defaultsWritten = settings->ensureDefaultStatuses();
    statusController = new StatusController(settings->loadStatuses(), this);
    appOptions = new AppOptions(*settings, this);
    account = new SlackAccount(*settings, *statusController, this);
    follower = new SlackFollower(statusController->slackPublisher(), this);
    follower->setStatuses(statusController->statuses());
    followSlackChoices();
    // A status Slack's state asks for, or a huddle, goes to the controller;
    // what the controller shows because of it is never written back.
    connect(follower, &SlackFollower::decisionChanged, statusController,
            &StatusController::setSlackDecision);
    connect(statusController, &StatusController::slackConnectionChanged, this,
            &NudoraCore::updateSlackFollowing);
    connect(statusController, &StatusController::shownChanged, this,
            &NudoraCore::updateSlackFollowing);
    connect(account, &SlackAccount::signedIn, follower, &SlackFollower::readNow);
    connect(appOptions, &AppOptions::optionChanged, this, &NudoraCore::followOption);
    connect(appOptions, &AppOptions::choiceChanged, this, &NudoraCore::followChoice);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &NudoraCore::quitting);
}

NudoraCore::~NudoraCore() = default;

void NudoraCore::start(int firstStatus)
{
    // The watcher answers to the controller, which owns the light.
    lightWatcher = createLightWatcher(statusController);
    connect(lightWatcher, &LightWatcher::lightPluggedIn, statusController,
            &StatusController::lightPluggedIn);
    connect(lightWatcher, &LightWatcher::lightUnplugged, statusController,
            &StatusController::lightUnplugged);

    const int callStatus = appOptions->choice(AppChoice::CallStatus);
    statusController->setCallStatus(callStatus);
    watchScreenLock(appOptions->isOn(AppOption::TurnLightOffWhileLocked));

    if (firstStatus == 0) {
        // The status every start shows is not the user's news for Slack.
        statusController->chooseStatus(1);
        account->load();
    } else {
        // A command given at start is the user's choice: it is the first
        // status shown, and reaches Slack once the token is there.
        account->load();
        statusController->chooseStatus(firstStatus);
    }
    watchCalls(callStatus != 0);
    updateSlackFollowing();
    startMqtt();
}

// The password is asked for only when MQTT is on, so that a start without it
// never loads the keyring for it.
void NudoraCore::startMqtt()
{
#ifdef NUDORA_WITH_MQTT
    bridge = new MqttBridge(*statusController, this);
    mqttPasswords = new MqttPasswordStore(*settings, this);
    connect(bridge, &MqttBridge::errorOccurred, this, &NudoraCore::mqttMessage);
    connect(mqttPasswords, &MqttPasswordStore::failed, this, &NudoraCore::mqttMessage);
    connect(mqttPasswords, &MqttPasswordStore::loaded, this, [this](const QString &password) {
        mqttPasswordLoaded = true;
        bridge->configure(loadMqttSettings(*settings), password);
    });
    const MqttSettings chosen = loadMqttSettings(*settings);
    if (chosen.enabled)
        mqttPasswords->load();
    else
        bridge->configure(chosen, QString());
#endif
}

bool NudoraCore::configureMqtt(const MqttSettings &chosen, const QString &password,
                               bool passwordChanged)
{
    const bool saved = saveMqttSettings(*settings, chosen);
#ifdef NUDORA_WITH_MQTT
    if (passwordChanged) {
        mqttPasswordLoaded = true;
        mqttPasswords->store(password);
        bridge->configure(chosen, password);
    } else if (chosen.enabled && !mqttPasswordLoaded) {
        mqttPasswords->load();
    } else {
        bridge->configure(chosen);
    }
#else
    Q_UNUSED(password)
    Q_UNUSED(passwordChanged)
#endif
    return saved;
}

void NudoraCore::reloadStatuses()
{
    statusController->setStatuses(settings->loadStatuses());
    follower->setStatuses(statusController->statuses());
    emit statusesChanged();
}

bool NudoraCore::startsAtLogin() const
{
    return Autostart::isEnabled();
}

bool NudoraCore::setStartAtLogin(bool on, QString *error)
{
    return Autostart::setEnabled(on, error);
}

bool NudoraCore::lockIsKnown() const
{
    return !awayWatcher || awayWatcher->available();
}

void NudoraCore::followOption(AppOption option, bool on)
{
    if (option == AppOption::TurnLightOffWhileLocked)
        watchScreenLock(on);
    if (option == AppOption::FollowSlack)
        updateSlackFollowing();
}

void NudoraCore::followChoice(AppChoice choice, int number)
{
    if (choice == AppChoice::SlackDndStatus || choice == AppChoice::SlackOtherStatus) {
        followSlackChoices();
        follower->readNow();
        return;
    }
    if (choice != AppChoice::CallStatus)
        return;
    statusController->setCallStatus(number);
    watchCalls(number != 0);
}

// The watcher lives only while the option is on; dropping it releases the
// sleep inhibitor it holds and leaves the controller not away.
void NudoraCore::watchScreenLock(bool on)
{
    if (!on) {
        delete awayWatcher;
        statusController->setAway(false);
        statusController->setAwayKnown();
        emit lockSourceChanged();
        return;
    }
    if (awayWatcher)
        return;
    awayWatcher = createAwayWatcher(this);
    // Direct: the light is off before the watcher lets the machine sleep.
    connect(awayWatcher, &AwayWatcher::awayChanged, statusController, &StatusController::setAway,
            Qt::DirectConnection);
    connect(awayWatcher, &AwayWatcher::availableChanged, this, &NudoraCore::lockSourceChanged);
    statusController->setAway(awayWatcher->isAway());
    // A start while the screen is locked: nothing lights up before the lock
    // state is known (at most a second).
    if (!awayWatcher->isReady()) {
        statusController->holdLightUntilAwayKnown();
        connect(awayWatcher, &AwayWatcher::ready, statusController,
                &StatusController::setAwayKnown);
    }
    emit lockSourceChanged();
}

// Stopped, the call watcher has ended any call it reported.
void NudoraCore::watchCalls(bool on)
{
    if (!callWatcher) {
        if (!on)
            return;
        callWatcher = new CallWatcher(this);
        connect(callWatcher, &CallWatcher::inCallChanged, statusController,
                &StatusController::setInCall);
    }
    if (on)
        callWatcher->start();
    else
        callWatcher->stop();
}

void NudoraCore::updateSlackFollowing()
{
    const bool option = appOptions->isOn(AppOption::FollowSlack);
    setSignInReadsSlack(option);
    const bool away = statusController->isAway();
    const bool returned = wasAway && !away;
    wasAway = away;
    const bool connected = statusController->isSlackConnected();
    follower->setFollowing(option && connected && !away);
    if (!option || !connected) {
        // Slack no longer decides anything; the user's choice shows again.
        follower->forgetDecision();
    } else if (returned) {
        follower->readNow();
    }
}

void NudoraCore::followSlackChoices()
{
    SlackFollowChoices choices;
    choices.dndStatus = appOptions->choice(AppChoice::SlackDndStatus);
    choices.otherStatus = appOptions->choice(AppChoice::SlackOtherStatus);
    follower->setChoices(choices);
}

// Before the event loop ends: the light off when the user chose it, and
// "offline" for the other devices.
void NudoraCore::quitting()
{
    if (appOptions->isOn(AppOption::TurnLightOffOnQuit))
        statusController->turnLightOff();
#ifdef NUDORA_WITH_MQTT
    if (bridge)
        bridge->stop();
#endif
}
