#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class Keyring;
class SettingsStore;

// Keeps the MQTT password: in the system keyring (service "Nudora", key
// "mqtt") when it answers, otherwise enciphered in settings.ini under
// mqttPassword, as the Slack token is. A password in settings.ini is newer
// than any in the keyring (a write to the keyring empties the key), so load()
// takes it first.
//
// Every operation is asynchronous and ends in exactly one signal; a later
// operation supersedes one still running. The password is never logged.
class MqttPasswordStore : public QObject
{
    Q_OBJECT

public:
    // settings must outlive the store.
    explicit MqttPasswordStore(SettingsStore &settings, QObject *parent = nullptr);
    ~MqttPasswordStore() override;

    void setKeyringTimeout(std::chrono::milliseconds timeout);

    // Finds the password: loaded, with an empty text when none is stored or
    // the keyring could not be read (failed comes first then).
    void load();
    // Stores `password` (an empty one removes it): stored, or failed when
    // neither place took it.
    void store(const QString &password);

    static QString keyringService();
    static QString keyringKey();
    static QString settingsKey();

signals:
    void loaded(const QString &password);
    void stored();
    void failed(const QString &reason);

private:
    void storeInFile(int operation, const QString &password, const QString &keyringError);
    bool isCurrent(int operation) const { return operation == currentOperation; }

    SettingsStore &settings;
    Keyring *keyring = nullptr;
    int currentOperation = 0;
};
