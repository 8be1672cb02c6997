// The running instance's local server and a later start's client, over a real
// local socket in a private folder: requests reach the handler and replies come
// back; malformed input is dropped without a reply and the server goes on; a
// connection that sends nothing is closed; a server that Qt closed for want of
// file descriptors listens again.

#include "instance/instanceclient.h"
#include "instance/instanceserver.h"
#include "testbytes.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Runs a blocking client on a thread of its own while the test's event loop
// serves the server.
InstanceClientResult sendFromThread(const QString &name, const InstanceRequest &request,
                                    std::chrono::milliseconds timeout = 5s)
{
    InstanceClientResult result;
    std::atomic<bool> done{false};
    QThread *thread = QThread::create([&] {
        result = sendInstanceRequest(name, request, timeout);
        done = true;
    });
    thread->start();
    while (!done)
        QTest::qWait(5);
    thread->wait();
    delete thread;
    return result;
}

} // namespace

class TestInstanceServer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folder;
    QString name;
    QList<InstanceRequest> handled;
    std::unique_ptr<InstanceServer> server;

private slots:
    void init()
    {
        QVERIFY(folder.isValid());
        name = folder.filePath(QStringLiteral("nudora.socket"));
        handled.clear();
        server = std::make_unique<InstanceServer>([this](const InstanceRequest &request) {
            handled << request;
            return InstanceReply{InstanceReplyKind::Done,
                                 QStringLiteral("handled ") + request.argument};
        });
        QVERIFY(server->listen(name));
    }

    void cleanup() { server.reset(); }

    void requestAndReply()
    {
        const InstanceClientResult result =
            sendFromThread(name, {InstanceRequestKind::SetStatus, QStringLiteral("Busy")});
        QCOMPARE(result.outcome, InstanceClientResult::Outcome::Replied);
        QCOMPARE(result.reply.kind, InstanceReplyKind::Done);
        QCOMPARE(result.reply.text, QStringLiteral("handled Busy"));
        QCOMPARE(handled.size(), 1);
        QCOMPARE(handled.first().kind, InstanceRequestKind::SetStatus);
    }

    // Only the owner may connect.
    void socketIsPrivate()
    {
        const QFile::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(name).permissions() & others, QFile::Permissions());
    }

    // A socket file left by an instance that ended abruptly does not stop the
    // next one from listening.
    void leftoverSocketIsReplaced()
    {
        server.reset();
        QFile leftover(name);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        InstanceServer next([](const InstanceRequest &) { return InstanceReply(); });
        QVERIFY(next.listen(name));
    }

    void noInstance()
    {
        server.reset();
        const InstanceClientResult result =
            sendInstanceRequest(name, {InstanceRequestKind::Show, QString()}, 1s);
        QCOMPARE(result.outcome, InstanceClientResult::Outcome::NoInstance);
    }

    void malformedInputIsDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = InstanceMessage::frame(
            InstanceMessage::encodeRequest({InstanceRequestKind::Show, QString()}));
        QTest::newRow("garbage") << QByteArray("GET / HTTP/1.1\r\n\r\n");
        QTest::newRow("huge length") << bigEndian(0xFFFFFFF0) + QByteArray(64, 'x');
        QTest::newRow("unknown kind")
            << InstanceMessage::frame(QByteArray(1, '\x09') + bigEndian(0));
        QTest::newRow("two requests") << good + good;
        QTest::newRow("empty frame") << bigEndian(0);
    }

    void malformedInputIsDropped()
    {
        QFETCH(QByteArray, bytes);
        QLocalSocket socket;
        socket.connectToServer(name);
        QVERIFY(socket.waitForConnected(2000));
        QSignalSpy disconnected(&socket, &QLocalSocket::disconnected);
        socket.write(bytes);
        QVERIFY(socket.flush());
        QTRY_COMPARE(disconnected.count(), 1);
        QCOMPARE(socket.readAll(), QByteArray());
        QVERIFY(handled.isEmpty());

        // The server goes on serving.
        const InstanceClientResult result =
            sendFromThread(name, {InstanceRequestKind::Current, QString()});
        QCOMPARE(result.outcome, InstanceClientResult::Outcome::Replied);
        QCOMPARE(handled.size(), 1);
    }

    // A client that connects and goes away mid-frame costs nothing.
    void clientLeavesMidFrame()
    {
        {
            QLocalSocket socket;
            socket.connectToServer(name);
            QVERIFY(socket.waitForConnected(2000));
            socket.write(bigEndian(10) + QByteArray("abc"));
            QVERIFY(socket.flush());
        }
        QTest::qWait(50);
        QVERIFY(handled.isEmpty());
        QCOMPARE(sendFromThread(name, {InstanceRequestKind::Show, QString()}).outcome,
                 InstanceClientResult::Outcome::Replied);
    }

    // A connection that sends nothing, or not a whole request, is closed
    // after a few seconds instead of holding a file descriptor for good.
    void idleConnectionIsClosed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("part of a frame") << bigEndian(10) + QByteArray("abc");
    }

    void idleConnectionIsClosed()
    {
        QFETCH(QByteArray, bytes);
        QLocalSocket socket;
        socket.connectToServer(name);
        QVERIFY(socket.waitForConnected(2000));
        QSignalSpy disconnected(&socket, &QLocalSocket::disconnected);
        socket.write(bytes);
        socket.flush();
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1,
                                  (InstanceServer::idleTimeout + 30s).count());
        QVERIFY(handled.isEmpty());
    }

    // Out of file descriptors, Qt's accept fails and Qt closes the server and
    // removes its socket. Once connections end the server listens again, and
    // says so on the log.
    void listensAgainAfterRunningOut()
    {
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("stopped listening.*listens again")));
        // Connections the server has accepted, then more waiting in its
        // backlog while no event is processed; then no descriptor is left for
        // accepting those.
        std::vector<std::unique_ptr<QLocalSocket>> clients;
        for (int count = 0; count < 20; ++count) {
            if (count == 10)
                QTest::qWait(200);
            clients.push_back(std::make_unique<QLocalSocket>());
            clients.back()->connectToServer(name);
        }
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        rlimit saved = {};
        QVERIFY(getrlimit(RLIMIT_NOFILE, &saved) == 0);
        const rlimit none = {rlim_t(lowestFree), saved.rlim_max};
        QVERIFY(setrlimit(RLIMIT_NOFILE, &none) == 0);
        QCoreApplication::processEvents();
        QVERIFY(setrlimit(RLIMIT_NOFILE, &saved) == 0);
        QVERIFY2(!QFileInfo::exists(name), "the server never ran out of descriptors");

        clients.clear();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(name), 30000);
        const InstanceClientResult result =
            sendFromThread(name, {InstanceRequestKind::Current, QString()});
        QCOMPARE(result.outcome, InstanceClientResult::Outcome::Replied);
    }

    // A reply longer than a frame may carry is cut to fit, not dropped.
    void longReplyFits()
    {
        server = std::make_unique<InstanceServer>([](const InstanceRequest &request) {
            return InstanceReply{InstanceReplyKind::BadArgument,
                                 QStringLiteral("There is no status called ").repeated(10) +
                                     request.argument};
        });
        QVERIFY(server->listen(name));
        const QString name32700 = QString(32700, QLatin1Char('x'));
        const InstanceClientResult result =
            sendFromThread(name, {InstanceRequestKind::SetStatus, name32700});
        QCOMPARE(result.outcome, InstanceClientResult::Outcome::Replied);
        QCOMPARE(result.reply.kind, InstanceReplyKind::BadArgument);
        QVERIFY(result.reply.text.endsWith(QChar(0x2026)));
        QVERIFY(result.reply.text.startsWith(QStringLiteral("There is no status called ")));
        QVERIFY(result.reply.text.contains(QStringLiteral("called xxx")));
    }

    // The client takes a broken or missing reply for no reply.
    void brokenReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\xff\xff\xff\xff garbage");
        QTest::newRow("unknown reply kind")
            << InstanceMessage::frame(QByteArray(1, '\x07') + bigEndian(0));
    }

    void brokenReplies()
    {
        QFETCH(QByteArray, reply);
        server.reset();
        QLocalServer raw;
        QVERIFY(raw.listen(name));
        connect(&raw, &QLocalServer::newConnection, this, [&raw, reply] {
            QLocalSocket *socket = raw.nextPendingConnection();
            socket->write(reply);
            socket->flush();
            socket->disconnectFromServer();
        });
        const InstanceClientResult result =
            sendFromThread(name, {InstanceRequestKind::Current, QString()}, 1s);
        QCOMPARE(result.outcome, InstanceClientResult::Outcome::NoReply);
    }
};

QTEST_GUILESS_MAIN(TestInstanceServer)
#include "tst_instanceserver.moc"
