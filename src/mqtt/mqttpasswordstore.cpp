/*
 * Loads and stores the MQTT password through the system keyring, with settings.ini as the
 * fallback. load() looks in settings.ini first and asks the keyring only when nothing is there;
 * store() tries the keyring first and hands over to storeInFile when it refuses. Each load() or
 * store() takes a new number from currentOperation, and a callback whose number is no longer
 * current ends without a signal.
 */
#include "mqtt/mqttpasswordstore.h"

#include "mqtt/mqttlog.h"
#include "secrets/keyring.h"
#include "secrets/settingssecret.h"
#include "settings/settingsstore.h"

MqttPasswordStore::MqttPasswordStore(SettingsStore &settingsStore, QObject *parent)
    : QObject(parent)
    , settings(settingsStore)
    , keyring(new Keyring(keyringService(), this))
{}

MqttPasswordStore::~MqttPasswordStore() = default;

QString MqttPasswordStore::keyringService()
{
    return QStringLiteral("Nudora");
}

QString MqttPasswordStore::keyringKey()
{
    return QStringLiteral("mqtt");
}

QString MqttPasswordStore::settingsKey()
{
    return QStringLiteral("mqttPassword");
}

void MqttPasswordStore::setKeyringTimeout(std::chrono::milliseconds timeout)
{
    keyring->setTimeout(timeout);
}

void MqttPasswordStore::load()
{
    const int operation = ++currentOperation;
    // storeInFile writes this value with encipheredSecret, so the two functions have to stay a
    // matching pair.
    const QString inFile = decipheredSecret(settings.value(settingsKey()));
    if (!inFile.isEmpty()) {
        // Queued so that loaded is emitted after load() has returned, as a caller of an
        // asynchronous operation expects. The number is checked when the call runs, since a
        // store() may have come in between.
        QMetaObject::invokeMethod(
            this,
            [this, operation, inFile] {
                if (isCurrent(operation))
                    emit loaded(inFile);
            },
            Qt::QueuedConnection);
        return;
    }
    keyring->read(keyringKey(), [this, operation](const KeyringResult &result) {
        if (!isCurrent(operation))
            return;
        switch (result.outcome) {
        case KeyringOutcome::Done:
            emit loaded(result.secret);
            return;
        // Having no entry or no keyring at all is a normal state, not a failure: it counts as no
        // password and is not logged.
        case KeyringOutcome::NotFound:
        case KeyringOutcome::NoKeyring:
            emit loaded(QString());
            return;
        case KeyringOutcome::TimedOut:
        case KeyringOutcome::Failed:
            qCWarning(lcMqtt) << "could not read the MQTT password from the system keyring:"
                              << result.error;
            emit failed(
                QStringLiteral("The MQTT password could not be read from the system keyring (%1).")
                    .arg(result.error));
            // An empty password follows the failure, so a caller waiting for loaded can go on.
            emit loaded(QString());
            return;
        }
    });
}

void MqttPasswordStore::store(const QString &password)
{
    const int operation = ++currentOperation;
    // Shared by remove and write below. It holds its own copy of the password, which the fallback
    // needs after store() has returned.
    auto done = [this, operation, password](const KeyringResult &result) {
        if (!isCurrent(operation))
            return;
        // Removing an entry that does not exist reaches the wanted result, so NotFound counts as
        // success, but only for an empty password.
        const bool taken = result.outcome == KeyringOutcome::Done ||
                           (password.isEmpty() && result.outcome == KeyringOutcome::NotFound);
        if (taken) {
            // load() prefers settings.ini, so an older password left there would hide the one just
            // written to the keyring. It is cleared only after the keyring has taken the new one,
            // and only if there is something to clear.
            if (!settings.value(settingsKey()).toString().isEmpty() &&
                settings.setValue(settingsKey(), QString()) != SettingsResult::Ok)
                qCWarning(lcMqtt) << "settings.ini could not be written to remove the older "
                                     "MQTT password";
            emit stored();
            return;
        }
        storeInFile(operation, password, result.error);
    };
    if (password.isEmpty())
        keyring->remove(keyringKey(), done);
    else
        keyring->write(keyringKey(), password, done);
}

void MqttPasswordStore::storeInFile(int operation, const QString &password,
                                    const QString &keyringError)
{
    if (!password.isEmpty())
        qCWarning(lcMqtt) << "the system keyring did not take the MQTT password, keeping it "
                             "enciphered in settings.ini:"
                          << keyringError;
    const SettingsResult result =
        password.isEmpty() ? settings.setValue(settingsKey(), QString())
                           : settings.replaceValues({{settingsKey(), encipheredSecret(password)}});
    // If another operation began during the write, the outcome of this one is no longer announced.
    if (!isCurrent(operation))
        return;
    if (result != SettingsResult::Ok) {
        qCWarning(lcMqtt) << "settings.ini could not be written either";
        emit failed(QStringLiteral("The MQTT password could not be stored: the system keyring did "
                                   "not take it (%1) and settings.ini could not be written.")
                        .arg(keyringError));
        return;
    }
    emit stored();
}
