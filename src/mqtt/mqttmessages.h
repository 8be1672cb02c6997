#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

// The messages Nudora publishes over MQTT, as pure functions.

// <prefix>/state: what the controller shows.
struct MqttState {
    int status = 0; // 1 to 3
    QString name;
    QColor color;
    QString reason; // "user", "mqtt", "call", "away" or "slack"
    bool call = false;
    bool away = false;
    QString light; // "connected", "absent" or "no-access"
};

// {"status": n, "name": ..., "color": "#rrggbb", "reason": ..., "call": bool,
//  "away": bool, "light": ...}, compact.
QByteArray mqttStateJson(const MqttState &state);

// What Home Assistant's discovery needs to describe this Nudora.
struct MqttDiscoveryInfo {
    QString discoveryPrefix; // "homeassistant"
    QString topicPrefix;
    QString host;    // the device's name is "Nudora (<host>)"
    QString version; // sw_version
    QStringList statusNames;
};

struct MqttMessage {
    QString topic;
    QByteArray payload;
};

// The node id of a topic prefix: its "/" as "_" (prefixes hold nothing else
// that a node id may not).
QString mqttNodeId(const QString &topicPrefix);
// The config topics: <discovery prefix>/<component>/<node id>/<object>/config
// for the status select, the call and away binary sensors and the light
// sensor, in that order.
QStringList mqttDiscoveryTopics(const QString &discoveryPrefix, const QString &topicPrefix);
// The config of each, in the order of mqttDiscoveryTopics: one device, each
// with availability_topic <prefix>/availability and a unique_id; the select
// offers the status names (each once) and commands on <prefix>/set.
QVector<MqttMessage> mqttDiscoveryConfigs(const MqttDiscoveryInfo &info);
