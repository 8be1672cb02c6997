/*
 * Ties StatusController to an MQTT broker in both directions: the controller's signals become
 * retained messages, and payloads arriving on the set topic become calls on the controller.
 * configure() decides whether the connection is kept, reopened or closed, and connected() then
 * announces availability, subscribes and publishes everything afresh. The state and discovery
 * bytes sent last are remembered, so signals that change nothing in them send nothing.
 */
#include "mqtt/mqttbridge.h"

#include "buildconfig.h"
#include "control/statuscontroller.h"
#include "mqtt/mqttcommand.h"
#include "mqtt/mqttlog.h"
#include "mqtt/mqttmessages.h"
#include "text/untrustedtext.h"

#include <QSysInfo>

namespace {

// Also compared with the payload of the discovery prefix's status topic in messageReceived(), so
// this word is not free to change.
const QByteArray online = QByteArrayLiteral("online");
const QByteArray offline = QByteArrayLiteral("offline");

// Away wins over the stored reason: with isAway() true and Reason::Call, the result is "away".
QString reasonName(const StatusController &controller)
{
    if (controller.isAway())
        return QStringLiteral("away");
    switch (controller.reason()) {
    case StatusController::Reason::User:
        break;
    case StatusController::Reason::Mqtt:
        return QStringLiteral("mqtt");
    case StatusController::Reason::Call:
        return QStringLiteral("call");
    case StatusController::Reason::Slack:
        return QStringLiteral("slack");
    }
    return QStringLiteral("user");
}

// Three words for Home Assistant: nothing sent yet and light updates off
// read as no light; a light that took no colour as one that cannot be used.
QString lightName(StatusController::LightState state)
{
    switch (state) {
    case StatusController::LightState::Connected:
        return QStringLiteral("connected");
    case StatusController::LightState::NotAccessible:
    case StatusController::LightState::WriteFailed:
        return QStringLiteral("no-access");
    case StatusController::LightState::Unknown:
    case StatusController::LightState::Absent:
        break;
    }
    return QStringLiteral("absent");
}

MqttState stateOf(const StatusController &controller)
{
    MqttState state;
    state.status = controller.shownStatusNumber();
    state.name = controller.shownStatus().name;
    // The base colour goes out when it is valid, otherwise the shown status's own colour.
    state.color =
        controller.baseColor().isValid() ? controller.baseColor() : controller.shownStatus().color;
    state.reason = reasonName(controller);
    state.call = controller.isInCall();
    state.away = controller.isAway();
    state.light = lightName(controller.lightState());
    return state;
}

// Compares what the open connection was built with. The topic prefix counts because the last will
// is registered under it when connecting; the discovery settings do not, as they can change on a
// live connection. configure() compares the password itself.
bool sameConnection(const MqttSettings &a, const MqttSettings &b)
{
    return a.host == b.host && a.port == b.port && a.tls == b.tls && a.caFile == b.caFile &&
           a.user == b.user && a.topicPrefix == b.topicPrefix;
}

} // namespace

MqttBridge::MqttBridge(StatusController &statusController, QObject *parent)
    : QObject(parent)
    , controller(statusController)
    , connection(new MqttConnection(this))
{
    connect(connection, &MqttConnection::connected, this, &MqttBridge::connected);
    connect(connection, &MqttConnection::messageReceived, this, &MqttBridge::messageReceived);
    connect(connection, &MqttConnection::errorOccurred, this, &MqttBridge::setError);
    connect(connection, &MqttConnection::stateChanged, this, &MqttBridge::connectionStateChanged);
    // One change may raise several of these signals; false lets publishState() drop the repeats.
    connect(&controller, &StatusController::shownChanged, this, [this] { publishState(false); });
    connect(&controller, &StatusController::lightStateChanged, this,
            [this] { publishState(false); });
    connect(&controller, &StatusController::inCallChanged, this, [this] { publishState(false); });
    // Status names are part of the discovery configs, so these are rebuilt too, and sent only if
    // their bytes differ.
    connect(&controller, &StatusController::statusesChanged, this, [this] {
        publishDiscovery(false);
        publishState(false);
    });
}

MqttBridge::~MqttBridge()
{
    // The connection is a child object and still exists here, as QObject deletes children after
    // this body, so "offline" can still go out.
    stop();
}

// The one-argument overload passes the member `password` itself as newPassword; the comparison
// then finds no change and the assignment below does nothing.
void MqttBridge::configure(const MqttSettings &settings, const QString &newPassword)
{
    // A copy, because `current` is overwritten below and the old prefixes are still compared after
    // that.
    const MqttSettings previous = current;
    const bool wasOn = connection->state() != MqttConnection::State::Closed;
    const bool valid = isValidMqttSettings(settings);
    const bool on = settings.enabled && valid;
    // Connecting and waiting for a retry count as on, so applying unchanged settings does not
    // disturb an attempt under way.
    const bool reconnect = !wasOn || !sameConnection(previous, settings) || newPassword != password;

    // Has to come before stop(), as the empty configs need the live connection, and it goes to the
    // old prefixes. When just the discovery prefix changes from "a" to "b", the configs under "a"
    // are emptied here and those under "b" are published further down.
    if (previous.discovery && connection->state() == MqttConnection::State::Connected &&
        (!on || !settings.discovery || settings.discoveryPrefix != previous.discoveryPrefix ||
         settings.topicPrefix != previous.topicPrefix))
        clearDiscovery(previous);
    // Before `current` changes, because stop() builds its topic from it and "offline" belongs
    // under the old prefix.
    if (!on || reconnect)
        stop();

    current = settings;
    password = newPassword;
    if (settings.enabled && !valid) {
        qCWarning(lcMqtt) << "the MQTT settings are not valid; MQTT stays off";
        setError(QStringLiteral("The MQTT settings are not valid; MQTT stays off."));
        return;
    }
    if (!on) {
        setError(QString());
        return;
    }
    // The connection stays open. publishDiscovery(false) still sends after a prefix change, since
    // clearDiscovery() emptied the remembered bytes.
    if (!reconnect) {
        if (settings.discovery &&
            (!previous.discovery || settings.discoveryPrefix != previous.discoveryPrefix) &&
            connection->state() == MqttConnection::State::Connected)
            connection->subscribe(settings.discoveryPrefix + QStringLiteral("/status"));
        publishDiscovery(false);
        return;
    }
    MqttConnection::Options options;
    options.host = settings.host;
    options.port = settings.port;
    options.tls = settings.tls;
    options.caFile = settings.caFile;
    options.user = settings.user;
    options.password = password;
    // The broker publishes the will by itself when the connection ends without a DISCONNECT.
    // topic() already uses the new prefix here.
    options.willTopic = topic("availability");
    options.willPayload = offline;
    // Before open(), which can report a failure at once; clearing afterwards would wipe that text.
    setError(QString());
    connection->open(options);
}

void MqttBridge::stop()
{
    // Said explicitly, because an orderly disconnect makes the broker discard the last will.
    if (connection->state() == MqttConnection::State::Connected)
        connection->publish(topic("availability"), offline, true);
    connection->close();
}

void MqttBridge::connected()
{
    setError(QString());
    // What an earlier connection was sent does not count for this one.
    publishedState.clear();
    publishedDiscovery.clear();
    connection->publish(topic("availability"), online, true);
    connection->subscribe(topic("set"));
    if (current.discovery)
        connection->subscribe(current.discoveryPrefix + QStringLiteral("/status"));
    publishDiscovery(true);
    publishState(true);
}

void MqttBridge::messageReceived(const QString &receivedTopic, const QByteArray &payload,
                                 bool retained)
{
    // Both comparisons use the current prefixes: a subscription to an earlier discovery prefix is
    // not taken back while the connection stays open, and messages from it fall through here.
    if (receivedTopic == topic("set")) {
        // A broker hands a retained message to each new subscription, so obeying it would repeat
        // an old choice after every reconnect.
        if (retained)
            qCWarning(lcMqtt) << "ignored a retained command on" << receivedTopic;
        else
            carryOut(payload);
    } else if (current.discovery &&
               receivedTopic == current.discoveryPrefix + QStringLiteral("/status") &&
               payload == online) {
        // Home Assistant started again: it forgets what was not retained.
        publishDiscovery(true);
        publishState(true);
    }
}

void MqttBridge::carryOut(const QByteArray &payload)
{
    const MqttCommand command = parseMqttCommand(payload, controller.statuses());
    switch (command.kind) {
    case MqttCommand::Kind::Status:
        // An accepted choice publishes nothing here; the controller's signals, connected in the
        // constructor, do that.
        if (controller.chooseStatus(command.number, StatusController::Reason::Mqtt))
            return;
        qCWarning(lcMqtt) << "status" << command.number
                          << "over MQTT was refused during Slack's rate-limit pause";
        break;
    case MqttCommand::Kind::Color:
        controller.pickColor(command.color, StatusController::Reason::Mqtt);
        return;
    case MqttCommand::Kind::Invalid:
        qCWarning(lcMqtt).noquote()
            << QStringLiteral("ignored the MQTT command \"%1\" (%2)")
                   .arg(loggableText(QString::fromUtf8(payload.constData(), payload.size())),
                        command.problem);
        break;
    }
    // Reached by refused and invalid commands. The controller did not change, so no signal will
    // come, and only true sends the same JSON again to correct a sender that already shows its own
    // choice.
    publishState(true);
}

void MqttBridge::publishState(bool evenIfUnchanged)
{
    if (connection->state() != MqttConnection::State::Connected)
        return;
    const QByteArray state = mqttStateJson(stateOf(controller));
    if (!evenIfUnchanged && state == publishedState)
        return;
    // Remembered only if the library took the message, so a failed one is tried again at the next
    // signal.
    if (connection->publish(topic("state"), state, true))
        publishedState = state;
}

void MqttBridge::publishDiscovery(bool evenIfUnchanged)
{
    if (!current.discovery || connection->state() != MqttConnection::State::Connected)
        return;
    MqttDiscoveryInfo info;
    info.discoveryPrefix = current.discoveryPrefix;
    info.topicPrefix = current.topicPrefix;
    info.host = QSysInfo::machineHostName();
    info.version = QStringLiteral(NUDORA_VERSION);
    for (const Status &status : controller.statuses())
        info.statusNames.append(status.name);
    const QVector<MqttMessage> configs = mqttDiscoveryConfigs(info);
    // The joined payloads serve as one value to compare. Topics are not in it: a prefix change
    // empties publishedDiscovery through clearDiscovery() or connected().
    QByteArray all;
    for (const MqttMessage &config : configs)
        all += config.payload;
    if (!evenIfUnchanged && all == publishedDiscovery)
        return;
    for (const MqttMessage &config : configs)
        connection->publish(config.topic, config.payload, true);
    publishedDiscovery = all;
}

// Takes the settings the configs were published with, not `current`. An empty retained payload
// also makes the broker drop the message it kept.
void MqttBridge::clearDiscovery(const MqttSettings &settings)
{
    for (const QString &config :
         mqttDiscoveryTopics(settings.discoveryPrefix, settings.topicPrefix))
        connection->publish(config, QByteArray(), true);
    publishedDiscovery.clear();
}

void MqttBridge::setError(const QString &text)
{
    if (text == error)
        return;
    error = text;
    // Clearing the error is no failure to show, so it raises only lastErrorChanged.
    if (!text.isEmpty())
        emit errorOccurred(text);
    emit lastErrorChanged(text);
}

// With the prefix "desk", topic("set") gives "desk/set". The result follows `current`, so it
// matters whether a caller runs before or after configure() replaces it.
QString MqttBridge::topic(const char *name) const
{
    return current.topicPrefix + QLatin1Char('/') + QLatin1String(name);
}
