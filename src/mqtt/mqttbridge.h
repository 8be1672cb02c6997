#pragma once

#include "mqtt/mqttconnection.h"
#include "mqtt/mqttsettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class StatusController;

// Mirrors the controller over MQTT and takes commands from it, as Home
// Assistant uses it. Topics under the settings' prefix, all published
// retained with QoS 1:
//   <prefix>/availability  "online" once connected; "offline" when turned
//                          off or stopped, and as the last will
//   <prefix>/state         mqttStateJson() of what the controller shows, on
//                          every change
//   <prefix>/set           taken: parseMqttCommand(); the controller is
//                          commanded with Reason::Mqtt; anything else is
//                          logged and answered with the state again. A
//                          retained command is old news and is ignored.
// With discovery on, Home Assistant's configs (mqttDiscoveryConfigs) go under
// the discovery prefix; new status names publish them again, turning
// discovery off publishes an empty config to each. After every reconnect,
// and when Home Assistant announces itself (<discovery prefix>/status
// "online"), availability, discovery and state are published again.
class MqttBridge : public QObject
{
    Q_OBJECT

public:
    // controller must outlive the bridge.
    explicit MqttBridge(StatusController &controller, QObject *parent = nullptr);
    // Stops as stop() does.
    ~MqttBridge() override;

    // Applies new settings, with the password for the login: enabled and
    // valid settings connect (again only when the connection's settings
    // changed), anything else stops. Invalid settings are reported.
    void configure(const MqttSettings &settings, const QString &password);
    // The same, keeping the password given last.
    void configure(const MqttSettings &settings) { configure(settings, password); }
    // Publishes "offline" and disconnects; for turning MQTT off and before
    // quitting.
    void stop();

    const MqttSettings &settings() const { return current; }
    // Whether a password was given (for the dialog's "Unchanged").
    bool hasPassword() const { return !password.isEmpty(); }
    MqttConnection::State connectionState() const { return connection->state(); }
    // The latest failure's text; empty while connected.
    QString lastError() const { return error; }

signals:
    // A failure to show the user (each reported once, see MqttConnection).
    void errorOccurred(const QString &text);
    void connectionStateChanged(MqttConnection::State state);
    // lastError() changed (empty once connected).
    void lastErrorChanged(const QString &text);

private:
    void connected();
    void messageReceived(const QString &topic, const QByteArray &payload, bool retained);
    void carryOut(const QByteArray &payload);
    void publishState(bool evenIfUnchanged);
    void publishDiscovery(bool evenIfUnchanged);
    void clearDiscovery(const MqttSettings &settings);
    void setError(const QString &text);
    QString topic(const char *name) const;

    StatusController &controller;
    MqttConnection *connection = nullptr;
    MqttSettings current;
    QString password;
    QString error;
    // What was last published, so that a change publishes once.
    QByteArray publishedState;
    QByteArray publishedDiscovery;
};
