#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real mosquitto broker of the test's own on 127.0.0.1 and a free port,
// its configuration, password file and log in a temporary folder. Logins are
// required (user and password as given); with TLS it serves the test
// certificate for localhost and 127.0.0.1 (tests/data/tls, issued by ca.pem).
// kill() ends it at once, as a crash does; start() runs it again on the same
// port.
class MosquittoBroker
{
public:
    MosquittoBroker(const QString &user, const QString &password, bool tls = false);
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    // Runs the broker and waits until it listens; false if it does not.
    bool start();
    void kill();

    int port() const { return listenPort; }
    bool usesTls() const { return tls; }
    // The test CA that issued the broker's certificate.
    static QString caFile();
    // What the broker logged so far.
    QString log();
    // How many clients the broker refused a login.
    int refusedLogins();
    // How many connections the broker has seen.
    int connections();

private:
    QTemporaryDir root;
    QProcess broker;
    QString output;
    int listenPort = 0;
    bool tls = false;
};

// A mosquitto_sub process logged in to the broker, subscribed to topics and
// printing each message as "<topic> <payload>" on its own line.
class MqttSubscriber
{
public:
    MqttSubscriber(const MosquittoBroker &broker, const QString &user, const QString &password,
                   const QStringList &topics);
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;

    // The payload of the latest message on `topic` received so far; a null
    // array when none came.
    QByteArray latest(const QString &topic);
    // Every message received so far, in order, as {topic, payload}.
    QList<QPair<QString, QByteArray>> messages();

private:
    QProcess process;
    QByteArray buffer;
    QList<QPair<QString, QByteArray>> received;
};

// Publishes one message with mosquitto_pub; true when it was sent.
bool publishMqtt(const MosquittoBroker &broker, const QString &user, const QString &password,
                 const QString &topic, const QByteArray &payload, bool retain = false);
