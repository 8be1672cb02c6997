/*
 * Keeps one set of Slack credentials in the system keyring or in settings.ini and reports by
 * signal where it ended up. Loading, storing and removing each take a new number from
 * currentOperation, and their keyring callbacks compare it with the number they captured before
 * they touch the file, the location or the signals. Credentials go to the keyring as compact JSON
 * from toSecret() and come back through fromSecret(). Loads finish in finishLoad(), while store()
 * and remove() finish inside their own callbacks.
 */
#include "slack/slacktokenstore.h"

#include "secrets/keyring.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString tokenField = QStringLiteral("token");
const QString refreshTokenField = QStringLiteral("refreshToken");
const QString expiresAtField = QStringLiteral("expiresAt");

QString toSecret(const SlackCredentials &credentials)
{
    QJsonObject object{{tokenField, credentials.token}};
    // Optional parts are left out instead of being written empty; fromSecret() reads a missing key
    // as an empty string or an invalid time, so a token without them survives the round trip.
    if (!credentials.refreshToken.isEmpty())
        object.insert(refreshTokenField, credentials.refreshToken);
    // Qt::ISODate keeps whole seconds only, so an expiry of 12:00:00.750 UTC comes back as
    // 12:00:00 UTC.
    if (credentials.expiresAt.isValid())
        object.insert(expiresAtField, credentials.expiresAt.toUTC().toString(Qt::ISODate));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Empty credentials when the secret is not what toSecret makes.
SlackCredentials fromSecret(const QString &secret)
{
    // Text that is not JSON, or JSON that is not an object, gives an empty object here, so the one
    // check for an empty token below covers those cases too.
    const QJsonObject object = QJsonDocument::fromJson(secret.toUtf8()).object();
    SlackCredentials credentials;
    credentials.token = object.value(tokenField).toString();
    if (credentials.token.isEmpty())
        return SlackCredentials();
    credentials.refreshToken = object.value(refreshTokenField).toString();
    credentials.expiresAt =
        QDateTime::fromString(object.value(expiresAtField).toString(), Qt::ISODate);
    return credentials;
}

} // namespace

SlackTokenStore::SlackTokenStore(SettingsStore &settingsStore, QObject *parent)
    : QObject(parent)
    , file(settingsStore)
    , keyring(new Keyring(keyringService(), this))
{
    // Queued connections can copy these signal arguments only when their types are registered at
    // run time.
    qRegisterMetaType<SlackCredentials>();
    qRegisterMetaType<SlackTokenStore::Location>();
    // Slots run in the order they were connected, so the late entry's deletion is requested before
    // listeners hear keyringAnswersAgain() and perhaps start a load().
    connect(keyring, &Keyring::answersAgain, this, &SlackTokenStore::deleteAbandonedWrite);
    connect(keyring, &Keyring::answersAgain, this, &SlackTokenStore::keyringAnswersAgain);
}

// One store at a time: the token went to settings.ini after the keyring did
// not answer, so the write it finished since must not leave a second copy.
void SlackTokenStore::deleteAbandonedWrite()
{
    if (!abandonedWriteOwed)
        return;
    abandonedWriteOwed = false;
    // With the location at Keyring, the entry there is the live copy and must stay.
    if (currentLocation != Location::SettingsFile)
        return;
    keyring->remove(keyringKey(), [](const KeyringResult &result) {
        // NotFound is as good as Done here: there is no second copy to delete.
        if (result.outcome != KeyringOutcome::Done && result.outcome != KeyringOutcome::NotFound)
            qCWarning(lcKeyring) << "could not delete the late Slack entry from the system keyring:"
                                 << result.error;
    });
}

SlackTokenStore::~SlackTokenStore() = default;

QString SlackTokenStore::keyringService()
{
    return QStringLiteral("Nudora");
}

QString SlackTokenStore::keyringKey()
{
    return QStringLiteral("slack");
}

QString SlackTokenStore::locationText(Location location)
{
    switch (location) {
    case Location::None:
        break;
    case Location::Keyring:
        return QStringLiteral("Slack token: in the system keyring");
    case Location::SettingsFile:
        return QStringLiteral("Slack token: in settings.ini (no system keyring)");
    }
    return QString();
}

void SlackTokenStore::setKeyringTimeout(std::chrono::milliseconds timeout)
{
    keyring->setTimeout(timeout);
}

void SlackTokenStore::load()
{
    // The new number makes callbacks of earlier operations stale: if this load takes 3 and a
    // store() then takes 4, the keyring's answer to 3 fails isCurrent() and is dropped.
    const int operation = ++currentOperation;
    if (!file.holdsToken()) {
        readKeyring(operation);
        return;
    }
    const SlackCredentials inFile = file.read();
    if (inFile.isEmpty()) {
        // Kept as it is: the window shows Slack connected and asks the user
        // to reconnect, as before there was a keyring.
        qCWarning(lcKeyring) << "the Slack token in settings.ini does not decipher";
        // Queued so that loaded() is not emitted while the caller is still inside load(). Another
        // operation may begin before the event loop gets here, which finishLoad() checks; with
        // this as the context, the call is dropped if the store is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, operation] { finishLoad(operation, {}, Location::SettingsFile); },
            Qt::QueuedConnection);
        return;
    }
    migrate(operation, inFile);
}

// Joins load() at its migration step under a number of its own, so a load still running goes
// silent.
void SlackTokenStore::keepFileCredentials(const SlackCredentials &credentials)
{
    migrate(++currentOperation, credentials);
}

// Whatever the outcome, a read that is still current goes on to finishLoad(), after any failed()
// or keyringUnavailable() has been emitted.
void SlackTokenStore::readKeyring(int operation)
{
    keyring->read(keyringKey(), [this, operation](const KeyringResult &result) {
        if (!isCurrent(operation))
            return;
        switch (result.outcome) {
        case KeyringOutcome::Done: {
            const SlackCredentials credentials = fromSecret(result.secret);
            // An entry that fromSecret() cannot use is reported but not deleted.
            // keyringUnavailable() is not emitted, because the keyring did answer.
            if (credentials.isEmpty()) {
                qCWarning(lcKeyring) << "the Slack entry in the system keyring is unreadable";
                emit failed(QStringLiteral("The Slack token in the system keyring is unreadable. "
                                           "Please connect Slack again."));
                finishLoad(operation, {}, Location::None);
                return;
            }
            finishLoad(operation, credentials, Location::Keyring);
            return;
        }
        // The ordinary case before Slack was ever connected, so no trouble is signalled.
        case KeyringOutcome::NotFound:
            finishLoad(operation, {}, Location::None);
            return;
        // A system without a keyring is no error to show the user, so failed() is left out, unlike
        // for a time-out or a failure below.
        case KeyringOutcome::NoKeyring:
            emit keyringUnavailable();
            finishLoad(operation, {}, Location::None);
            return;
        case KeyringOutcome::TimedOut:
        case KeyringOutcome::Failed:
            qCWarning(lcKeyring) << "could not read the Slack token from the system keyring:"
                                 << result.error;
            emit failed(
                QStringLiteral("The Slack token could not be read from the system keyring (%1).")
                    .arg(result.error));
            emit keyringUnavailable();
            finishLoad(operation, {}, Location::None);
            return;
        }
    });
}

void SlackTokenStore::migrate(int operation, const SlackCredentials &credentials)
{
    // The callback holds its own copy of the credentials: load() passes a local variable that is
    // gone by the time the keyring answers later.
    keyring->write(keyringKey(), toSecret(credentials),
                   [this, operation, credentials](const KeyringResult &result) {
                       if (!isCurrent(operation))
                           return;
                       // The file has not been touched yet, so the token is still there and the
                       // load counts as successful, without failed().
                       if (result.outcome != KeyringOutcome::Done) {
                           qCWarning(lcKeyring)
                               << "the Slack token stays in settings.ini, the system keyring "
                                  "did not take it:"
                               << result.error;
                           finishLoad(operation, credentials, Location::SettingsFile);
                           return;
                       }
                       // Only after the keyring's Done may the file's copy go. Failing to remove
                       // it is merely logged, since the keyring already has the credentials.
                       if (file.clear() != SettingsResult::Ok)
                           qCWarning(lcKeyring) << "the Slack token moved into the system "
                                                   "keyring, but settings.ini could not be "
                                                   "written to remove it";
                       finishLoad(operation, credentials, Location::Keyring);
                   });
}

void SlackTokenStore::finishLoad(int operation, const SlackCredentials &credentials,
                                 Location location)
{
    // Needed even though readKeyring() has checked already: a slot of failed() or
    // keyringUnavailable() may start another operation. If it calls store() during load 3, the
    // number becomes 4 and this call for 3 must not emit loaded() or set the location.
    if (!isCurrent(operation))
        return;
    currentLocation = location;
    emit loaded(credentials, location);
}

// The file is written only from the callback, once the keyring has declined, so a store superseded
// before then writes nothing to settings.ini.
void SlackTokenStore::store(const SlackCredentials &credentials)
{
    const int operation = ++currentOperation;
    keyring->write(
        keyringKey(), toSecret(credentials),
        [this, operation, credentials](const KeyringResult &result) {
            if (!isCurrent(operation))
                return;
            if (result.outcome == KeyringOutcome::Done) {
                // holdsToken() is asked first so that settings.ini is not rewritten when it has
                // nothing to remove. A failure to clear it does not undo the store.
                if (file.holdsToken() && file.clear() != SettingsResult::Ok)
                    qCWarning(lcKeyring) << "settings.ini could not be written to "
                                            "remove the older Slack token";
                currentLocation = Location::Keyring;
                emit stored(Location::Keyring);
                return;
            }
            qCWarning(lcKeyring) << "the system keyring did not take the Slack token, keeping it "
                                    "enciphered in settings.ini:"
                                 << result.error;
            // Only a time-out with the keyring still stuck counts as a write that may land later;
            // the flag has deleteAbandonedWrite() act when the keyring answers again.
            abandonedWriteOwed = result.outcome == KeyringOutcome::TimedOut && keyring->isStuck();
            // When this fails too, currentLocation keeps its earlier value, as this store put the
            // credentials nowhere.
            if (file.write(credentials) != SettingsResult::Ok) {
                qCWarning(lcKeyring) << "settings.ini could not be written either";
                emit failed(QStringLiteral(
                                "The Slack token could not be stored: the system keyring did not "
                                "take it (%1) and settings.ini could not be written.")
                                .arg(result.error));
                return;
            }
            currentLocation = Location::SettingsFile;
            emit stored(Location::SettingsFile);
        });
}

void SlackTokenStore::remove()
{
    const int operation = ++currentOperation;
    // A failure here does not stop the keyring's deletion, so one stubborn place does not keep the
    // token in the other. The result is carried into the callback, which needs both to choose
    // between removed() and failed().
    const bool fileCleared = file.clear() == SettingsResult::Ok;
    if (!fileCleared)
        qCWarning(lcKeyring) << "settings.ini could not be written to remove the Slack token";
    keyring->remove(keyringKey(), [this, operation, fileCleared](const KeyringResult &result) {
        if (!isCurrent(operation))
            return;
        // Having nothing to delete counts as deleted. A time-out does not, because the entry may
        // still be there.
        const bool keyringCleared = result.outcome == KeyringOutcome::Done ||
                                    result.outcome == KeyringOutcome::NotFound ||
                                    result.outcome == KeyringOutcome::NoKeyring;
        // Returning here keeps it to one failed() even when both places kept the token; the file's
        // trouble is then only in the log.
        if (!keyringCleared) {
            qCWarning(lcKeyring) << "could not delete the Slack token from the system keyring:"
                                 << result.error;
            emit failed(
                QStringLiteral("The Slack token could not be deleted from the system keyring (%1).")
                    .arg(result.error));
            return;
        }
        if (!fileCleared) {
            emit failed(QStringLiteral("The Slack token could not be deleted from settings.ini: it "
                                       "could not be written."));
            return;
        }
        currentLocation = Location::None;
        emit removed();
    });
}
