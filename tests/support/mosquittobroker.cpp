/*
 * Wraps the mosquitto command-line programs as child processes: a broker, a subscriber that stays
 * connected, and a publisher that runs once per message. The broker's constructor picks the port
 * and writes its files but starts nothing; start() has to succeed before clients connect. The
 * broker's state and the received messages are both learned from process output, which is
 * collected when a method asks for it, so a test has to call again to see news.
 */
#include "mosquittobroker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

const int waitMilliseconds = 10000;

QString tlsFile(const char *name)
{
    return QStringLiteral(NUDORA_TEST_DATA_DIR "/tls/") + QLatin1String(name);
}

int freePort()
{
    // Port 0 lets the system pick one; the server's destructor gives it up again so that the
    // broker can bind it. A result of 0 makes start() fail.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

QStringList clientArguments(const MosquittoBroker &broker, const QString &user,
                            const QString &password)
{
    QStringList arguments{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("-p"), QString::number(broker.port()),
                          QStringLiteral("-u"), user,
                          QStringLiteral("-P"), password,
                          QStringLiteral("-V"), QStringLiteral("mqttv311")};
    // The client tools turn on TLS when given a CA file.
    if (broker.usesTls())
        arguments << QStringLiteral("--cafile") << MosquittoBroker::caFile();
    return arguments;
}

} // namespace

MosquittoBroker::MosquittoBroker(const QString &user, const QString &password, bool useTls)
    : listenPort(freePort())
    , tls(useTls)
{
    const QString passwords = root.filePath(QStringLiteral("passwd"));
    QFile::remove(passwords);
    QProcess::execute(QStringLiteral("mosquitto_passwd"),
                      {QStringLiteral("-c"), QStringLiteral("-b"), passwords, user, password});
    const passwd *account = ::getpwuid(::getuid());
    QString config = QStringLiteral("listener %1 127.0.0.1\n"
                                    "allow_anonymous false\n"
                                    "password_file %2\n"
                                    "persistence false\n"
                                    "log_dest stderr\n"
                                    "log_type all\n")
                         .arg(listenPort)
                         .arg(passwords);
    // Started as root, mosquitto switches to this user; naming the present account lets it still
    // read its files in the temporary folder.
    if (account != nullptr)
        config += QStringLiteral("user %1\n").arg(QString::fromLocal8Bit(account->pw_name));
    if (tls) {
        config += QStringLiteral("certfile %1\nkeyfile %2\n")
                      .arg(tlsFile("server.pem"), tlsFile("server.key"));
    }
    QFile file(root.filePath(QStringLiteral("mosquitto.conf")));
    if (file.open(QIODevice::WriteOnly))
        file.write(config.toUtf8());
    broker.setProgram(QStringLiteral("mosquitto"));
    broker.setArguments({QStringLiteral("-c"), file.fileName()});
    // The broker logs to stderr and log() reads standard output, so the two are merged.
    broker.setProcessChannelMode(QProcess::MergedChannels);
}

MosquittoBroker::~MosquittoBroker()
{
    kill();
}

bool MosquittoBroker::start()
{
    if (listenPort == 0)
        return false;
    // Without this, the " running" line of an earlier run would end the wait below at once. The
    // counts taken from the log start afresh too.
    output.clear();
    broker.start();
    if (!broker.waitForStarted(waitMilliseconds))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < waitMilliseconds) {
        if (log().contains(QLatin1String(" running")))
            return true;
        if (broker.state() != QProcess::Running)
            return false;
        broker.waitForReadyRead(100);
    }
    return false;
}

void MosquittoBroker::kill()
{
    if (broker.state() == QProcess::NotRunning)
        return;
    broker.kill();
    broker.waitForFinished(waitMilliseconds);
    log();
}

QString MosquittoBroker::caFile()
{
    return tlsFile("ca.pem");
}

QString MosquittoBroker::log()
{
    // readAll() hands out its data once, so output keeps the log since start() for repeated
    // searches.
    output += QString::fromUtf8(broker.readAll());
    return output;
}

int MosquittoBroker::refusedLogins()
{
    return log().count(QLatin1String("disconnected, not authorised"));
}

int MosquittoBroker::connections()
{
    return log().count(QLatin1String("New connection from"));
}

MqttSubscriber::MqttSubscriber(const MosquittoBroker &broker, const QString &user,
                               const QString &password, const QStringList &topics)
{
    QStringList arguments = clientArguments(broker, user, password);
    // -N stops mosquitto_sub from adding a line end of its own; the format passes a backslash and
    // an n, which the tool turns into the one newline that messages() splits on.
    arguments << QStringLiteral("-N") << QStringLiteral("-F") << QStringLiteral("%t %x\\n");
    for (const QString &topic : topics)
        arguments << QStringLiteral("-t") << topic;
    process.start(QStringLiteral("mosquitto_sub"), arguments);
    // Waits for the process, not for the subscription, which may come later.
    process.waitForStarted(waitMilliseconds);
}

MqttSubscriber::~MqttSubscriber()
{
    process.kill();
    process.waitForFinished(waitMilliseconds);
}

// Payloads are printed in hexadecimal (-F "%t %x"), so any bytes, an empty
// payload included, fit on one line.
QList<QPair<QString, QByteArray>> MqttSubscriber::messages()
{
    buffer += process.readAllStandardOutput();
    int end = 0;
    // Takes whole lines and leaves a partial one in buffer for the next call. The line "a/b 6869"
    // becomes topic a/b with payload "hi".
    while ((end = buffer.indexOf('\n')) >= 0) {
        const QByteArray line = buffer.left(end);
        buffer.remove(0, end + 1);
        const int space = line.indexOf(' ');
        if (space < 0)
            received.append({QString::fromUtf8(line), QByteArray()});
        else
            received.append(
                {QString::fromUtf8(line.left(space)), QByteArray::fromHex(line.mid(space + 1))});
    }
    return received;
}

QByteArray MqttSubscriber::latest(const QString &topic)
{
    const QList<QPair<QString, QByteArray>> all = messages();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        // An empty payload comes back empty but not null, since null means that no message came.
        if (it->first == topic)
            return it->second.isNull() ? QByteArray("") : it->second;
    }
    return QByteArray();
}

bool publishMqtt(const MosquittoBroker &broker, const QString &user, const QString &password,
                 const QString &topic, const QByteArray &payload, bool retain)
{
    QStringList arguments = clientArguments(broker, user, password);
    // -s sends all of stdin as one message, newlines included, and so needs the write channel
    // closed below; -n sends an empty one.
    arguments << QStringLiteral("-q") << QStringLiteral("1") << QStringLiteral("-t") << topic
              << (payload.isEmpty() ? QStringLiteral("-n") : QStringLiteral("-s"));
    if (retain)
        arguments << QStringLiteral("-r");
    QProcess process;
    process.start(QStringLiteral("mosquitto_pub"), arguments);
    if (!process.waitForStarted(waitMilliseconds))
        return false;
    process.write(payload);
    process.closeWriteChannel();
    // With -q 1 the tool waits for the broker's acknowledgement, so a normal exit with code 0
    // means more than bytes written to a socket.
    return process.waitForFinished(waitMilliseconds) &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
