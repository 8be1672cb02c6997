/*
 * Runs a libmosquitto client inside the Qt event loop, without a thread for it. Socket notifiers
 * and a timer call the library's read, write and upkeep functions; its callbacks only note what
 * happened, and afterCall() turns the notes into state changes and signals once the library has
 * returned. A failure or refusal ends in scheduleRetry(), which waits with growing delays before
 * attempt() runs again. open() and close() raise `generation`, so that code which has just emitted
 * a signal can tell whether a slot replaced or closed the connection.
 */
#include "mqtt/mqttconnection.h"

#include "mqtt/mosquittolibrary.h"
#include "mqtt/mqttlog.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace std::chrono_literals;

namespace {

// The directory of CA certificates used when the settings name no CA file.
const char *systemCaPath = "/etc/ssl/certs";

QString libraryErrorText(const MosquittoLibrary &library, int result)
{
    // For this result the cause is in errno, not in the library's own text.
    if (result == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(library.strerror(result));
}

// The text for a CONNACK that refused the connection (MQTT 3.1.1 codes).
QString refusalText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("The MQTT broker does not speak MQTT 3.1.1.");
    case 2:
        return QStringLiteral("The MQTT broker refused Nudora's client id.");
    case 3:
        return QStringLiteral("The MQTT broker is unavailable.");
    case 4:
    case 5:
        // Brokers answer a wrong password with either code.
        return QStringLiteral("The MQTT broker refused the login: wrong user name or password, "
                              "or this user may not connect.");
    default:
        return QStringLiteral("The MQTT broker refused the connection (code %1).").arg(code);
    }
}

// The codes that refusalText() words as a refused login; afterCall() waits longest after them,
// since the same login would be refused again.
bool isRefusedLogin(int code)
{
    return code == 4 || code == 5;
}

} // namespace

MqttConnection::MqttConnection(QObject *parent)
    : QObject(parent)
{
    // Each wait is started singly by scheduleRetry() with its own delay, while keepAliveTimer
    // repeats until stopped.
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &MqttConnection::attempt);
    connect(&keepAliveTimer, &QTimer::timeout, this, &MqttConnection::keepAlive);
}

MqttConnection::~MqttConnection()
{
    close();
}

void MqttConnection::open(const Options &newOptions)
{
    // An earlier client is dropped without a DISCONNECT; a caller who wants the orderly end calls
    // close() first, as MqttBridge::stop() does.
    destroyClient();
    // Tells an afterCall() further up the stack that the client it worked on is gone.
    ++generation;
    options = newOptions;
    error.clear();
    nextRetryDelay = firstRetryDelay;

    QString why;
    library = MosquittoLibrary::load(&why);
    if (library == nullptr) {
        report(why);
        setState(State::Closed);
        return;
    }
    // Random for each open() and kept for its retries. A broker drops the older of two clients
    // with the same id, so a fixed one would let two running programs push each other out.
    const QByteArray clientId =
        "nudora-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
    // true asks for a clean session: the broker keeps no subscriptions, so they must be made again
    // after each connected(). `this` comes back as `self` in the callbacks.
    client = library->create(clientId.constData(), true, this);
    if (client == nullptr) {
        report(QStringLiteral("The MQTT client could not be created."));
        setState(State::Closed);
        return;
    }
    // Pins the protocol whose CONNACK codes refusalText() reads.
    library->int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    library->connect_callback_set(client, &MqttConnection::onConnect);
    library->disconnect_callback_set(client, &MqttConnection::onDisconnect);
    library->message_callback_set(client, &MqttConnection::onMessage);
    library->log_callback_set(client, &MqttConnection::onLog);

    int result = MOSQ_ERR_SUCCESS;
    if (!options.user.isEmpty()) {
        // The temporary byte arrays live until the call returns, which is enough, as the library
        // keeps copies.
        result = library->username_pw_set(
            client, options.user.toUtf8().constData(),
            options.password.isEmpty() ? nullptr : options.password.toUtf8().constData());
    }
    // The will travels in the CONNECT packet, so it has to be set before attempt(). It is sent
    // with QoS 1 and retained.
    if (result == MOSQ_ERR_SUCCESS && !options.willTopic.isEmpty()) {
        result =
            library->will_set(client, options.willTopic.toUtf8().constData(),
                              options.willPayload.size(), options.willPayload.constData(), 1, true);
    }
    // Catches both steps above: a failed login setting skips the will and arrives here with its
    // own result.
    if (result != MOSQ_ERR_SUCCESS) {
        report(QStringLiteral("The MQTT settings were not taken (%1).")
                   .arg(libraryErrorText(*library, result)));
        destroyClient();
        setState(State::Closed);
        return;
    }
    if (options.tls) {
        if (!options.caFile.isEmpty() && !QFile::exists(options.caFile)) {
            report(QStringLiteral("The CA file %1 does not exist.").arg(options.caFile));
            destroyClient();
            setState(State::Closed);
            return;
        }
        // A named variable, so that the pointer passed below stays valid during the call.
        const QByteArray caFile = QFile::encodeName(options.caFile);
        // Just one of CA file and CA directory is passed: a file from the settings replaces the
        // system's certificates and does not add to them.
        result =
            library->tls_set(client, caFile.isEmpty() ? nullptr : caFile.constData(),
                             caFile.isEmpty() ? systemCaPath : nullptr, nullptr, nullptr, nullptr);
        // false keeps the check that the certificate matches the host name.
        if (result == MOSQ_ERR_SUCCESS)
            result = library->tls_insecure_set(client, false);
        if (result != MOSQ_ERR_SUCCESS) {
            report(QStringLiteral("TLS could not be set up with %1 (%2).")
                       .arg(options.caFile.isEmpty() ? QString::fromLatin1(systemCaPath)
                                                     : options.caFile,
                            libraryErrorText(*library, result)));
            destroyClient();
            setState(State::Closed);
            return;
        }
    }
    attempt();
}

void MqttConnection::close()
{
    // Raised before anything is torn down, so that an afterCall() whose slot called close() stops
    // when control returns to it.
    ++generation;
    retryTimer.stop();
    keepAliveTimer.stop();
    if (client != nullptr && currentState == State::Connected) {
        // The DISCONNECT goes after what is queued; the broker handles both
        // in order and publishes no last will.
        library->disconnect(client);
        // The event loop does not run meanwhile, so the notifiers cannot write; the queue is
        // flushed by hand, for about a second at most.
        const QDeadlineTimer deadline(1000);
        int socket = library->socket(client);
        while (socket >= 0 && library->want_write(client) && !deadline.hasExpired()) {
            pollfd watched{socket, POLLOUT, 0};
            // Zero is a timeout and a negative value an error; either way the rest of the queue is
            // given up.
            if (::poll(&watched, 1, int(deadline.remainingTime())) <= 0)
                break;
            if (library->loop_write(client, 1) != MOSQ_ERR_SUCCESS)
                break;
            // Asked again because the library may close its socket inside loop_write(); a negative
            // number then ends the loop.
            socket = library->socket(client);
        }
    }
    // Also wipes what the callbacks noted during the flush, so the intended disconnect is not
    // taken for a lost connection.
    destroyClient();
    setState(State::Closed);
}

bool MqttConnection::publish(const QString &topic, const QByteArray &payload, bool retain)
{
    if (currentState != State::Connected)
        return false;
    // Sent with QoS 1. Success means that the library took the message, not that the broker has
    // it.
    const int result = library->publish(client, nullptr, topic.toUtf8().constData(), payload.size(),
                                        payload.constData(), 1, retain);
    if (result != MOSQ_ERR_SUCCESS)
        qCWarning(lcMqtt) << "could not publish to" << topic << ":"
                          << libraryErrorText(*library, result);
    // The call may have left bytes to write, so the write notifier must be updated. The result is
    // not passed on: a message the library refuses is no lost connection, and a real loss shows in
    // disconnectSeen. Signals may be emitted before this returns.
    afterCall(MOSQ_ERR_SUCCESS);
    return result == MOSQ_ERR_SUCCESS;
}

bool MqttConnection::subscribe(const QString &topic)
{
    if (currentState != State::Connected)
        return false;
    // As with publish(), success means the request was taken; the broker's answer is not waited
    // for.
    const int result = library->subscribe(client, nullptr, topic.toUtf8().constData(), 1);
    if (result != MOSQ_ERR_SUCCESS)
        qCWarning(lcMqtt) << "could not subscribe to" << topic << ":"
                          << libraryErrorText(*library, result);
    afterCall(MOSQ_ERR_SUCCESS);
    return result == MOSQ_ERR_SUCCESS;
}

void MqttConnection::onConnect(mosquitto *, void *self, int code)
{
    auto *connection = static_cast<MqttConnection *>(self);
    // Only noted, as in the other callbacks: a slot called from here could close the connection
    // and destroy the client while the library is still working in it.
    connection->connackSeen = true;
    connection->connackCode = code;
}

void MqttConnection::onDisconnect(mosquitto *, void *self, int)
{
    static_cast<MqttConnection *>(self)->disconnectSeen = true;
}

void MqttConnection::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *connection = static_cast<MqttConnection *>(self);
    // A deep copy, because the library frees the message after the callback. A negative length
    // would make QByteArray search for a terminating NUL, hence the lower bound of 0.
    const QByteArray payload(static_cast<const char *>(message->payload),
                             std::max(message->payloadlen, 0));
    connection->received.append({QString::fromUtf8(message->topic), payload, message->retain});
}

void MqttConnection::onLog(mosquitto *, void *self, int level, const char *text)
{
    // Kept for connectionFailed(), which finds the cause of a TLS failure in this text.
    if (level == MOSQ_LOG_ERR)
        static_cast<MqttConnection *>(self)->lastLibraryError = QString::fromUtf8(text);
}

void MqttConnection::attempt()
{
    if (client == nullptr)
        return;
    setState(State::Connecting);
    // Otherwise an earlier attempt's text could be blamed for this one's failure.
    lastLibraryError.clear();
    qCDebug(lcMqtt) << "connecting to" << options.host << "port" << options.port;
    // The host name is looked up here, before the call returns.
    const int result =
        library->connect_async(client, options.host.toUtf8().constData(), options.port,
                               static_cast<int>(options.keepAlive.count()));
    if (result != MOSQ_ERR_SUCCESS) {
        dropNotifiers();
        connectionFailed(result);
        return;
    }
    // A quarter of the keep-alive time, so that upkeep runs well before a ping is due: 60 s gives
    // 15 s, and 0 s is raised to 1 s and gives 250 ms.
    keepAliveTimer.start(std::chrono::milliseconds(std::max(1s, options.keepAlive)) / 4);
    // Sets up the notifiers for the new socket; the broker's answer comes later through
    // readReady().
    afterCall(MOSQ_ERR_SUCCESS);
}

void MqttConnection::readReady()
{
    if (client != nullptr)
        afterCall(library->loop_read(client, 1));
}

void MqttConnection::writeReady()
{
    if (client != nullptr)
        afterCall(library->loop_write(client, 1));
}

// loop_misc() sends the pings and notices when the broker stops answering; its result goes to
// afterCall(), so a silent broker ends as a lost connection.
void MqttConnection::keepAlive()
{
    if (client != nullptr && library->socket(client) >= 0)
        afterCall(library->loop_misc(client));
}

void MqttConnection::afterCall(int result)
{
    // The notes are moved to locals and reset before the first signal: a slot may call publish(),
    // which enters this function again and must not handle them twice.
    const int callGeneration = generation;
    const bool accepted = connackSeen && connackCode == 0;
    const bool refused = connackSeen && connackCode != 0;
    const int code = connackCode;
    const bool lost = disconnectSeen || result != MOSQ_ERR_SUCCESS;
    const QVector<Received> messages = std::move(received);
    connackSeen = false;
    disconnectSeen = false;
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    received.clear();

    // Before the signals, so that slots that publish find notifiers matching the client's socket.
    followSocket();

    // An acceptance followed by a loss within the same library call does not count as connected.
    // Otherwise the delay starts over, and clearing the error lets the same failure be reported
    // again later.
    if (accepted && !lost) {
        nextRetryDelay = firstRetryDelay;
        error.clear();
        setState(State::Connected);
        qCInfo(lcMqtt) << "connected to" << options.host << "port" << options.port;
        emit connected();
        // A slot closed or reopened the connection; the remaining messages and any loss belong to
        // the old client.
        if (callGeneration != generation)
            return;
    }
    for (const Received &message : messages) {
        emit messageReceived(message.topic, message.payload, message.retained);
        if (callGeneration != generation)
            return;
    }
    // Returns before the test for a loss, and drops the notifiers, because a broker closes the
    // connection after refusing it; that must not count as a second failure.
    if (refused) {
        report(refusalText(code));
        dropNotifiers();
        if (isRefusedLogin(code))
            nextRetryDelay = longestRetryDelay;
        scheduleRetry();
        return;
    }
    // A loss noted only by the callback comes with a success result, so it is given a code that
    // has a text.
    if (lost)
        connectionFailed(result == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : result);
}

void MqttConnection::connectionFailed(int result)
{
    dropNotifiers();
    // Read now, as scheduleRetry() changes the state.
    const bool wasConnected = currentState == State::Connected;
    QString text;
    // Tested first, since this text names the cause more exactly than the result code does.
    if (lastLibraryError.contains(QLatin1String("certificate verify failed"))) {
        text = QStringLiteral("The MQTT broker's certificate could not be verified (%1).")
                   .arg(lastLibraryError);
        nextRetryDelay = longestRetryDelay;
    } else if (result == MOSQ_ERR_TLS) {
        text = QStringLiteral("The TLS connection to the MQTT broker failed (%1).")
                   .arg(lastLibraryError.isEmpty() ? libraryErrorText(*library, result)
                                                   : lastLibraryError);
    } else if (wasConnected) {
        text = QStringLiteral("The connection to the MQTT broker %1 was lost.").arg(options.host);
    } else {
        text = QStringLiteral("Cannot connect to the MQTT broker %1 port %2 (%3).")
                   .arg(options.host)
                   .arg(options.port)
                   .arg(libraryErrorText(*library, result));
    }
    report(text);
    scheduleRetry();
    // Comes last, with the retry already set, so a slot may call open() or close() and nothing
    // here undoes it.
    if (wasConnected)
        emit disconnected();
}

void MqttConnection::scheduleRetry()
{
    keepAliveTimer.stop();
    setState(State::Waiting);
    qCDebug(lcMqtt) << "next attempt in" << nextRetryDelay.count() << "ms";
    retryTimer.start(nextRetryDelay);
    // Doubled after use: a first delay of 1000 ms would give waits of 1000, 2000 and 4000 ms and
    // so on, up to the longest.
    nextRetryDelay = std::min(nextRetryDelay * 2, longestRetryDelay);
}

// libmosquitto opens and closes its socket inside its calls; the notifiers
// follow it after each, and the write notifier is on only while there is
// something to write.
void MqttConnection::followSocket()
{
    const int socket = client != nullptr ? library->socket(client) : -1;
    if (socket != watchedSocket)
        dropNotifiers();
    if (socket < 0)
        return;
    // The notifiers are made and dropped as a pair, so testing one is enough, and both exist
    // below.
    if (readNotifier == nullptr) {
        watchedSocket = socket;
        readNotifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(readNotifier, &QSocketNotifier::activated, this, &MqttConnection::readReady);
        writeNotifier = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(writeNotifier, &QSocketNotifier::activated, this, &MqttConnection::writeReady);
    }
    // A socket is writable most of the time, so a notifier left on would keep waking the event
    // loop for nothing.
    writeNotifier->setEnabled(library->want_write(client));
}

// A notifier may be the sender of the slot running now: disabled at once,
// deleted later.
void MqttConnection::dropNotifiers()
{
    for (QSocketNotifier *notifier : {readNotifier, writeNotifier}) {
        if (notifier != nullptr) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    readNotifier = nullptr;
    writeNotifier = nullptr;
    watchedSocket = -1;
}

void MqttConnection::report(const QString &text)
{
    // Retries that fail alike are logged and signalled once; open() and an accepted connection
    // clear `error`, after which the text counts as new.
    if (text == error)
        return;
    error = text;
    qCWarning(lcMqtt).noquote() << text;
    emit errorOccurred(text);
}

void MqttConnection::setState(State state)
{
    if (state == currentState)
        return;
    // Stored before the signal, so that a slot asking for the state gets the new one.
    currentState = state;
    emit stateChanged(state);
}

// Leaves the state alone; open() and close() set it themselves.
void MqttConnection::destroyClient()
{
    retryTimer.stop();
    keepAliveTimer.stop();
    // Before the library closes the socket, so that no notifier watches a closed descriptor or one
    // already reused.
    dropNotifiers();
    if (client != nullptr) {
        library->destroy(client);
        client = nullptr;
    }
    // What the old client's callbacks noted must not be handled as news from the next one.
    connackSeen = false;
    disconnectSeen = false;
    received.clear();
}
