/*
 * Reads, writes and checks the MQTT settings held in the SettingsStore, and works out defaults for
 * values not stored yet. Loading and saving do not judge the values; the mqtt...Problem functions
 * do, each returning a text for the user or an empty one when the value is fine.
 * isValidMqttSettings combines them into one answer. The password is not handled here:
 * MqttPasswordStore keeps it under its own key.
 */
#include "mqtt/mqttsettings.h"

#include "settings/settingsstore.h"

#include <QSysInfo>
#include <QtGlobal>

namespace {

// Loading and saving share these keys. Renaming one makes loading miss the value saved under the
// old name and use the default.
const QString enabledKey = QStringLiteral("mqttEnabled");
const QString hostKey = QStringLiteral("mqttHost");
const QString portKey = QStringLiteral("mqttPort");
const QString tlsKey = QStringLiteral("mqttTls");
const QString caFileKey = QStringLiteral("mqttCaFile");
const QString userKey = QStringLiteral("mqttUser");
const QString topicPrefixKey = QStringLiteral("mqttTopicPrefix");
const QString discoveryKey = QStringLiteral("mqttDiscovery");
const QString discoveryPrefixKey = QStringLiteral("mqttDiscoveryPrefix");

bool isPrefixCharacter(QChar c)
{
    // Comparing codes keeps this to ASCII; QChar's own letter test would also accept letters such
    // as "é".
    const ushort code = c.unicode();
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
           (code >= '0' && code <= '9') || code == '-' || code == '_';
}

// The characters of `part` that a prefix segment may hold, others as "-".
QString sanitizedSegment(const QString &part)
{
    QString result;
    // Works by UTF-16 unit, so a character outside the basic plane becomes two "-".
    for (const QChar c : part)
        result.append(isPrefixCharacter(c) ? c : QLatin1Char('-'));
    return result.isEmpty() ? QStringLiteral("nudora") : result;
}

} // namespace

bool MqttSettings::operator==(const MqttSettings &other) const
{
    // A new setting has to be added here as well, or two settings differing only in it compare
    // equal.
    return enabled == other.enabled && host == other.host && port == other.port &&
           tls == other.tls && caFile == other.caFile && user == other.user &&
           topicPrefix == other.topicPrefix && discovery == other.discovery &&
           discoveryPrefix == other.discoveryPrefix;
}

int defaultMqttPort(bool tls)
{
    return tls ? 8883 : 1883;
}

QString defaultTopicPrefix(const QString &user, const QString &host)
{
    // User "anna" on host "my.pc" gives "nudora/anna-my-pc"; without a user it is
    // "nudora/nudora-my-pc". The cleaned part holds no "/" and is never empty, so the result
    // passes mqttTopicPrefixProblem.
    return QStringLiteral("nudora/") +
           sanitizedSegment((user.isEmpty() ? QStringLiteral("nudora") : user) + QLatin1Char('-') +
                            host);
}

MqttSettings defaultMqttSettings()
{
    QString user = qEnvironmentVariable("USER");
    // Windows sets USERNAME rather than USER.
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    MqttSettings settings;
    settings.topicPrefix = defaultTopicPrefix(user, QSysInfo::machineHostName());
    return settings;
}

MqttSettings loadMqttSettings(const SettingsStore &store)
{
    const MqttSettings defaults = defaultMqttSettings();
    MqttSettings settings;
    settings.enabled = store.value(enabledKey, defaults.enabled).toBool();
    settings.host = store.value(hostKey, defaults.host).toString();
    // Read before the port, whose default depends on it.
    settings.tls = store.value(tlsKey, defaults.tls).toBool();
    bool isNumber = false;
    // A stored text such as "abc" clears isNumber and gives the default, 8883 with TLS and 1883
    // without. A number out of range, such as 70000, is kept for mqttPortProblem to reject.
    settings.port = store.value(portKey, defaultMqttPort(settings.tls)).toInt(&isNumber);
    if (!isNumber)
        settings.port = defaultMqttPort(settings.tls);
    settings.caFile = store.value(caFileKey, defaults.caFile).toString();
    settings.user = store.value(userKey, defaults.user).toString();
    settings.topicPrefix = store.value(topicPrefixKey, defaults.topicPrefix).toString();
    settings.discovery = store.value(discoveryKey, defaults.discovery).toBool();
    settings.discoveryPrefix = store.value(discoveryPrefixKey, defaults.discoveryPrefix).toString();
    return settings;
}

bool saveMqttSettings(SettingsStore &store, const MqttSettings &settings)
{
    // Each setValue syncs; the last sync's result covers all of them.
    store.setValue(enabledKey, settings.enabled);
    store.setValue(hostKey, settings.host);
    // Saved even when it equals the default, so from then on switching TLS alone no longer moves
    // the port.
    store.setValue(portKey, settings.port);
    store.setValue(tlsKey, settings.tls);
    store.setValue(caFileKey, settings.caFile);
    store.setValue(userKey, settings.user);
    store.setValue(topicPrefixKey, settings.topicPrefix);
    store.setValue(discoveryKey, settings.discovery);
    return store.setValue(discoveryPrefixKey, settings.discoveryPrefix) == SettingsResult::Ok;
}

QString mqttHostProblem(const QString &host)
{
    if (host.isEmpty())
        return QStringLiteral("Enter the broker's host name or address.");
    for (const QChar c : host) {
        // The category test adds control characters that are not spaces, such as NUL.
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return QStringLiteral("A host name has no spaces or control characters.");
    }
    return QString();
}

QString mqttPortProblem(int port)
{
    if (port < 1 || port > 65535)
        return QStringLiteral("The port is a number from 1 to 65535.");
    return QString();
}

QString mqttTopicPrefixProblem(const QString &prefix)
{
    if (prefix.isEmpty())
        return QStringLiteral("Enter a topic prefix.");
    for (const QChar c : prefix) {
        // This also keeps out "+" and "#", the wildcards of MQTT subscriptions, which may not
        // appear in a topic published to. mqttNodeId relies on the check too, as it replaces only
        // "/".
        if (!isPrefixCharacter(c) && c != QLatin1Char('/'))
            return QStringLiteral("Use only letters, digits, \"-\", \"_\" and \"/\".");
    }
    // Each of these would make an empty topic level: "/a", "a/" and "a//b" are refused, "a/b"
    // passes.
    if (prefix.startsWith(QLatin1Char('/')) || prefix.endsWith(QLatin1Char('/')) ||
        prefix.contains(QLatin1String("//")))
        return QStringLiteral("A topic prefix neither starts nor ends with \"/\" and has no "
                              "empty part (\"//\").");
    return QString();
}

bool isValidMqttSettings(const MqttSettings &settings)
{
    // The discovery prefix counts only while discovery is on, so a bad one does not block the
    // settings when it is unused. The user and the CA file are not checked.
    return mqttHostProblem(settings.host).isEmpty() && mqttPortProblem(settings.port).isEmpty() &&
           mqttTopicPrefixProblem(settings.topicPrefix).isEmpty() &&
           (!settings.discovery || mqttTopicPrefixProblem(settings.discoveryPrefix).isEmpty());
}
