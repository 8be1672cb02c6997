#pragma once

#include <QMetaType>
#include <QString>

class SettingsStore;

// What the user set for MQTT, kept in settings.ini (keys mqttEnabled,
// mqttHost, mqttPort, mqttTls, mqttCaFile, mqttUser, mqttTopicPrefix,
// mqttDiscovery, mqttDiscoveryPrefix). The password is not part of it: it
// lives in the system keyring or enciphered (MqttPasswordStore).
struct MqttSettings {
    bool enabled = false;
    QString host;
    int port = 1883;
    bool tls = false;
    // A CA file to verify the broker with; empty for the system's CAs.
    QString caFile;
    QString user;
    // The topics' common beginning: <prefix>/state, <prefix>/set,
    // <prefix>/availability.
    QString topicPrefix;
    bool discovery = true;
    QString discoveryPrefix = QStringLiteral("homeassistant");

    bool operator==(const MqttSettings &other) const;
    bool operator!=(const MqttSettings &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(MqttSettings)

// The port MQTT listens on by default, with and without TLS.
int defaultMqttPort(bool tls);
// "nudora/<user>-<host>" with every character that a prefix may not hold
// replaced by "-" (an empty part becomes "nudora").
QString defaultTopicPrefix(const QString &user, const QString &host);
// The defaults for this user on this machine.
MqttSettings defaultMqttSettings();

// The settings kept in `store`; a missing key reads as its default (the port
// as the default for the TLS setting read).
MqttSettings loadMqttSettings(const SettingsStore &store);
// Writes every key and syncs once; true when the file was written.
bool saveMqttSettings(SettingsStore &store, const MqttSettings &settings);

// Validation, each an empty text when the value is fine, else why not (for
// a label beside the field).
// A host name or address: not empty, no spaces or control characters.
QString mqttHostProblem(const QString &host);
// 1 to 65535.
QString mqttPortProblem(int port);
// ASCII letters, digits, "-", "_" and "/" only; no empty segment, no leading
// or trailing "/" (so never "+", "#" or NUL).
QString mqttTopicPrefixProblem(const QString &prefix);
// All three above, for both prefixes (the discovery prefix while discovery
// is on); true when every one is fine.
bool isValidMqttSettings(const MqttSettings &settings);
