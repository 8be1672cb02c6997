#include "slack/slackaccount.h"

#include "control/statuscontroller.h"
#include "secrets/keyring.h"
#include "settings/settingsstore.h"
#include "slack/slackcredentialsfile.h"
#include "slack/slacklog.h"
#include "slack/slackrevocation.h"
#include "slack/slackstatuspublisher.h"
#include "slack/slacktoken.h"

#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#endif

namespace {

const QString tokenStoreKey = QStringLiteral("tokenStore");

QString locationName(SlackTokenStore::Location location)
{
    switch (location) {
    case SlackTokenStore::Location::Keyring:
        return QStringLiteral("keyring");
    case SlackTokenStore::Location::SettingsFile:
        return QStringLiteral("file");
    case SlackTokenStore::Location::None:
        break;
    }
    return QStringLiteral("none");
}

} // namespace

SlackAccount::SlackAccount(SettingsStore &settingsStore, StatusController &statusController,
                           QObject *parent)
    : QObject(parent)
    , settings(settingsStore)
    , controller(statusController)
    , store(new SlackTokenStore(settingsStore, this))
{
    connect(store, &SlackTokenStore::loaded, this, &SlackAccount::credentialsLoaded);
    connect(store, &SlackTokenStore::keyringUnavailable, this, &SlackAccount::keyringUnavailable);
    connect(store, &SlackTokenStore::keyringAnswersAgain, this, &SlackAccount::retryWhileWaiting);
    connect(store, &SlackTokenStore::stored, this, &SlackAccount::rememberLocation);
    connect(store, &SlackTokenStore::removed, this,
            [this] { rememberLocation(SlackTokenStore::Location::None); });
    connect(store, &SlackTokenStore::failed, this, &SlackAccount::message);
    // Credentials a refresh brought are kept as a sign-in's are.
    connect(&controller.slackPublisher(), &SlackStatusPublisher::credentialsRefreshed, store,
            &SlackTokenStore::store);
}

SlackAccount::~SlackAccount() = default;

void SlackAccount::setKeyringTimeout(std::chrono::milliseconds timeout)
{
    store->setKeyringTimeout(timeout);
}

QString SlackAccount::locationText() const
{
    return current == State::Connected ? SlackTokenStore::locationText(store->location())
                                       : QString();
}

void SlackAccount::load()
{
    const SlackCredentialsFile file(settings);
    if (file.holdsToken()) {
        // Kept in the file (from before the keyring, or without one): Slack
        // is connected at once, and the store moves the token into the
        // keyring. A token that does not decipher connects as unusable.
        const SlackCredentials inFile = file.read();
        connectController(inFile);
        if (inFile.isEmpty()) {
            qCWarning(lcSlack) << "the Slack token in settings.ini does not decipher";
            rememberLocation(SlackTokenStore::Location::SettingsFile);
            return;
        }
        loading = true;
        store->keepFileCredentials(inFile);
        return;
    }
    qCDebug(lcSlack) << "slack token not found";
    if (settings.value(tokenStoreKey).toString() == locationName(SlackTokenStore::Location::None))
        return; // nothing to connect: the keyring is not asked, nor loaded
    // Until the keyring answers, a status shown is owed to Slack.
    controller.setSlackExpected(true);
    loading = true;
    keyringMissed = false;
    store->load();
}

void SlackAccount::credentialsLoaded(const SlackCredentials &credentials,
                                     SlackTokenStore::Location location)
{
    loading = false;
    if (location != SlackTokenStore::Location::None) {
        rememberLocation(location);
        if (current != State::Connected)
            connectController(credentials);
        return;
    }
    // A keyring that keeps the token but did not answer may still give it.
    const QString kept = settings.value(tokenStoreKey).toString();
    if (keyringMissed && kept == locationName(SlackTokenStore::Location::Keyring)) {
        setState(State::Waiting);
        watchForKeyring();
        emit message(QStringLiteral("Waiting for the system keyring to read the Slack token."));
        return;
    }
    controller.setSlackExpected(false);
    setState(State::None);
    // Without an answer nothing is known; the next start asks again.
    if (!keyringMissed)
        rememberLocation(location);
}

void SlackAccount::keyringUnavailable()
{
    keyringMissed = true;
}

// While waiting: the Secret Service coming onto the bus, or the next status
// change, is a reason to read again (the keyring answering again is too, see
// the store's keyringAnswersAgain).
void SlackAccount::watchForKeyring()
{
#ifdef Q_OS_LINUX
    if (secretServiceWatcher)
        return;
    secretServiceWatcher = new QDBusServiceWatcher(QStringLiteral("org.freedesktop.secrets"),
                                                   QDBusConnection::sessionBus(),
                                                   QDBusServiceWatcher::WatchForRegistration, this);
    connect(secretServiceWatcher, &QDBusServiceWatcher::serviceRegistered, this,
            &SlackAccount::retryWhileWaiting);
    connect(&controller, &StatusController::shownChanged, this, &SlackAccount::retryWhileWaiting);
#endif
}

void SlackAccount::retryWhileWaiting()
{
    if (current != State::Waiting || loading)
        return;
    qCDebug(lcSlack) << "reading the Slack token from the system keyring again";
    loading = true;
    keyringMissed = false;
    store->load();
}

void SlackAccount::signIn(const SlackCredentials &credentials)
{
    connectController(credentials);
    store->store(credentials);
    emit signedIn();
}

void SlackAccount::disconnect()
{
    // Slack is asked to revoke the token; the copies here go all the same.
    const QString token = controller.slackPublisher().credentials().token;
    if (!token.isEmpty()) {
        connect(SlackRevocation::start(token, this), &SlackRevocation::finished, this,
                [this](bool revoked, const QString &reason) {
                    if (!revoked)
                        emit message(QStringLiteral("Slack could not be told to revoke the token "
                                                    "(%1); it was deleted here all the same.")
                                         .arg(reason));
                });
    }
    controller.disconnectSlack();
    setState(State::None);
    store->remove();
    emit locationChanged();
}

// A token that does not decipher, or cannot be one (a line break, a space),
// still counts as a connection whose token is not usable: every update then
// asks the user to reconnect, and the token never reaches a request header.
void SlackAccount::connectController(SlackCredentials credentials)
{
    if (!isWellFormedToken(credentials.token))
        credentials = SlackCredentials();
    const bool wasWaiting = current == State::Waiting;
    controller.connectSlack(credentials);
    setState(State::Connected);
    if (wasWaiting)
        emit message(QString());
    qCDebug(lcSlack) << "Slack token found";
}

void SlackAccount::setState(State state)
{
    if (state == current)
        return;
    current = state;
    if (state != State::Waiting && secretServiceWatcher) {
        delete secretServiceWatcher;
        secretServiceWatcher = nullptr;
        QObject::disconnect(&controller, &StatusController::shownChanged, this,
                            &SlackAccount::retryWhileWaiting);
    }
    emit stateChanged(state);
    emit locationChanged();
}

void SlackAccount::rememberLocation(SlackTokenStore::Location location)
{
    const QString name = locationName(location);
    if (settings.value(tokenStoreKey).toString() != name &&
        settings.setValue(tokenStoreKey, name) != SettingsResult::Ok)
        qCWarning(lcSlack) << "settings.ini could not be written to say where the Slack token is";
    emit locationChanged();
}
