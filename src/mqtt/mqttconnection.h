#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <chrono>
#include <memory>

struct mosquitto;
struct MosquittoLibrary;
struct mosquitto_message;
class QSocketNotifier;

// One MQTT 3.1.1 client connection (libmosquitto), driven by Qt's event loop
// on the thread that owns it: the socket is watched by a QSocketNotifier for
// reading, and for writing only while libmosquitto has something to write;
// keep-alive pings are sent from a timer that fires four times per keep-alive
// period. No thread of its own.
//
// Once opened it keeps a connection up: every failure waits and tries again,
// 1 s at first, doubling up to 60 s, back to 1 s after a connection was
// accepted. A login the broker refused (bad user name or password, not
// authorised) or a broker certificate that does not verify holds the wait
// at 60 s: trying again cannot help until the broker or the settings change,
// and one attempt a minute notices the broker's change.
//
// Failures are logged under nudora.mqtt and reported through errorOccurred
// once each: the same text again (one attempt after another failing alike)
// is neither logged nor emitted again until a connection was accepted or
// open() was called. TLS always verifies the broker's certificate and name.
class MqttConnection : public QObject
{
    Q_OBJECT

public:
    struct Options {
        QString host;
        int port = 1883;
        bool tls = false;
        // The CA file to verify the broker with; empty for the system's CAs
        // (/etc/ssl/certs).
        QString caFile;
        // No login when empty.
        QString user;
        QString password;
        // The last will, published retained with QoS 1 by the broker when
        // the connection ends without a DISCONNECT; none when the topic is
        // empty.
        QString willTopic;
        QByteArray willPayload;
        std::chrono::seconds keepAlive{60};
    };

    enum class State {
        Closed,     // not opened, or closed
        Connecting, // a connection is being made
        Connected,  // the broker accepted the connection
        Waiting,    // the last attempt failed; the next waits for its turn
    };
    Q_ENUM(State)

    explicit MqttConnection(QObject *parent = nullptr);
    // Closes as close() does.
    ~MqttConnection() override;

    // Starts connecting with `options`, closing a connection that was open.
    void open(const Options &options);
    // Sends what is queued and a DISCONNECT (waiting at most a second for
    // the socket to take them), then closes: no last will, no retries.
    void close();

    // Publishes with QoS 1; false (and nothing sent) unless connected.
    bool publish(const QString &topic, const QByteArray &payload, bool retain);
    // Subscribes with QoS 1; false unless connected. Subscriptions last for
    // one connection: subscribe again on each connected().
    bool subscribe(const QString &topic);

    State state() const { return currentState; }
    // The text of the latest failure; empty once a connection was accepted.
    QString lastError() const { return error; }
    // How long the wait before the next attempt is (1 s to 60 s).
    std::chrono::milliseconds retryDelay() const { return nextRetryDelay; }

    static constexpr std::chrono::milliseconds firstRetryDelay{1000};
    static constexpr std::chrono::milliseconds longestRetryDelay{60000};

signals:
    // The broker accepted the connection.
    void connected();
    // An accepted connection ended (not emitted by close()).
    void disconnected();
    // `retained`: the broker kept it from before this connection.
    void messageReceived(const QString &topic, const QByteArray &payload, bool retained);
    // A failure, with a text for the user; see above for when.
    void errorOccurred(const QString &text);
    void stateChanged(MqttConnection::State state);

private:
    static void onConnect(mosquitto *client, void *self, int code);
    static void onDisconnect(mosquitto *client, void *self, int code);
    static void onMessage(mosquitto *client, void *self, const mosquitto_message *message);
    static void onLog(mosquitto *client, void *self, int level, const char *text);

    void attempt();
    void readReady();
    void writeReady();
    void keepAlive();
    // After each call into libmosquitto: takes what its callbacks recorded,
    // follows the socket and emits what happened.
    void afterCall(int result);
    void connectionFailed(int result);
    void scheduleRetry();
    void followSocket();
    void dropNotifiers();
    void report(const QString &text);
    void setState(State state);
    void destroyClient();

    // Loaded by the first open(); set whenever client is.
    const MosquittoLibrary *library = nullptr;
    mosquitto *client = nullptr;
    Options options;
    State currentState = State::Closed;
    QString error;
    std::chrono::milliseconds nextRetryDelay = firstRetryDelay;
    QTimer retryTimer;
    QTimer keepAliveTimer;
    int watchedSocket = -1;
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;

    // What the callbacks recorded during the current call.
    bool connackSeen = false;
    int connackCode = 0;
    bool disconnectSeen = false;
    struct Received {
        QString topic;
        QByteArray payload;
        bool retained = false;
    };
    QVector<Received> received;
    QString lastLibraryError;
    // Bumped by open() and close(): a slot they run from ends the emissions
    // of the call that emitted it.
    int generation = 0;
};
