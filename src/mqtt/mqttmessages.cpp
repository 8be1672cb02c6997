/*
 * Builds the MQTT topics and JSON payloads from their arguments alone, keeping no state between
 * calls. One table of entities drives both discovery functions: the topics are made by walking it,
 * and the configs by walking those topics and indexing back into it. The templates in the configs
 * read keys that mqttStateJson writes, so the two have to change together.
 */
#include "mqtt/mqttmessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// `object` goes into the config topic and the unique_id, and for the binary sensors it is also the
// key their template reads from the state JSON.
struct Entity {
    const char *component;
    const char *object;
    const char *name;
};

// A new binary sensor needs a bool of the same name in mqttStateJson; another kind of component
// needs its own branch in mqttDiscoveryConfigs, or it gets the ON/OFF template.
const Entity entities[] = {
    {"select", "status", "Status"},
    {"binary_sensor", "call", "In a call"},
    {"binary_sensor", "away", "Away"},
    {"sensor", "light", "Light"},
};

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray mqttStateJson(const MqttState &state)
{
    // The discovery templates read name, call, away and light, so renaming one of these keys
    // breaks its entity. HexRgb leaves out the alpha channel: a half transparent red still gives
    // "#ff0000".
    return compact(QJsonObject{
        {QStringLiteral("status"), state.status},
        {QStringLiteral("name"), state.name},
        {QStringLiteral("color"), state.color.name(QColor::HexRgb)},
        {QStringLiteral("reason"), state.reason},
        {QStringLiteral("call"), state.call},
        {QStringLiteral("away"), state.away},
        {QStringLiteral("light"), state.light},
    });
}

QString mqttNodeId(const QString &topicPrefix)
{
    QString id = topicPrefix;
    // A "/" left in would add levels to the discovery topic. "nudora/anna-pc" becomes
    // "nudora_anna-pc".
    id.replace(QLatin1Char('/'), QLatin1Char('_'));
    return id;
}

QStringList mqttDiscoveryTopics(const QString &discoveryPrefix, const QString &topicPrefix)
{
    const QString node = mqttNodeId(topicPrefix);
    QStringList topics;
    for (const Entity &entity : entities) {
        // One arg() call with all four texts fills the places in a single pass, so a "%2" inside a
        // prefix is not replaced in turn.
        topics.append(QStringLiteral("%1/%2/%3/%4/config")
                          .arg(discoveryPrefix, QLatin1String(entity.component), node,
                               QLatin1String(entity.object)));
    }
    return topics;
}

QVector<MqttMessage> mqttDiscoveryConfigs(const MqttDiscoveryInfo &info)
{
    const QString node = mqttNodeId(info.topicPrefix);
    const QString stateTopic = info.topicPrefix + QStringLiteral("/state");
    // Each config carries this same object; the shared identifier makes Home Assistant group the
    // entities under one device.
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("nudora_") + node}},
        {QStringLiteral("name"), QStringLiteral("Nudora (%1)").arg(info.host)},
        {QStringLiteral("model"), QStringLiteral("Nudora")},
        {QStringLiteral("sw_version"), info.version},
    };
    QJsonArray options;
    for (const QString &name : info.statusNames) {
        // The first of equal names keeps its place: Free, Busy, Free gives Free, Busy.
        if (!options.contains(name))
            options.append(name);
    }

    const QStringList topics = mqttDiscoveryTopics(info.discoveryPrefix, info.topicPrefix);
    QVector<MqttMessage> messages;
    for (int index = 0; index < topics.size(); ++index) {
        const Entity &entity = entities[index];
        const QString object = QLatin1String(entity.object);
        QJsonObject config{
            {QStringLiteral("name"), QLatin1String(entity.name)},
            {QStringLiteral("unique_id"), node + QLatin1Char('_') + object},
            {QStringLiteral("state_topic"), stateTopic},
            {QStringLiteral("availability_topic"),
             info.topicPrefix + QStringLiteral("/availability")},
            {QStringLiteral("device"), device},
        };
        if (object == QLatin1String("status")) {
            config.insert(QStringLiteral("command_topic"),
                          info.topicPrefix + QStringLiteral("/set"));
            config.insert(QStringLiteral("options"), options);
            // The select's state is the status name, not its number, because it has to equal one
            // of the options.
            config.insert(QStringLiteral("value_template"),
                          QStringLiteral("{{ value_json.name }}"));
        } else if (object == QLatin1String("light")) {
            config.insert(QStringLiteral("device_class"), QStringLiteral("enum"));
            config.insert(QStringLiteral("options"),
                          QJsonArray{QStringLiteral("connected"), QStringLiteral("absent"),
                                     QStringLiteral("no-access")});
            config.insert(QStringLiteral("value_template"),
                          QStringLiteral("{{ value_json.light }}"));
        } else {
            // For "call" this gives {{ 'ON' if value_json.call else 'OFF' }}; ON and OFF are the
            // payloads a binary sensor expects by default.
            config.insert(QStringLiteral("value_template"),
                          QStringLiteral("{{ 'ON' if value_json.%1 else 'OFF' }}").arg(object));
        }
        messages.append({topics[index], compact(config)});
    }
    return messages;
}
