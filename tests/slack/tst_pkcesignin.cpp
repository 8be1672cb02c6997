#include "logcapture.h"
#include "loopbackclient.h"
#include "slack/pkcesignin.h"
#include "slackfixture.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

const quint64 cipherKey = 0x5566778899AABBCCULL;
const QString token = QStringLiteral("xoxe.xoxp-1-loopback-token");

constexpr int waitMs = 20000;

QByteArray successReply()
{
    return R"({"ok":true,"authed_user":{"id":"U1","access_token":")" + token.toUtf8() + R"("}})";
}

// The file descriptors this process holds; -1 where /proc is not there.
int openDescriptors()
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    return fds.exists() ? int(fds.entryList(QDir::Files | QDir::System).size()) : -1;
}

} // namespace

// The sign-in's loopback listener against real connections: which requests
// end it, which it answers and keeps waiting, and what idle or surplus
// connections get. The browser stand-in records the authorisation page; the
// test then plays the browser's requests on the port.
class TestPkceSignIn : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<SlackFixture> slack;
    std::unique_ptr<PkceSignIn> signIn;
    std::unique_ptr<QSignalSpy> signedIn;
    std::unique_ptr<QSignalSpy> failed;
    QString state;
    quint16 port = 0;

    FakeSlackServer &server() const { return slack->server(); }

    void start(std::chrono::milliseconds requestTimeout = 5s,
               std::chrono::milliseconds callbackWait = 1min)
    {
        signIn = std::make_unique<PkceSignIn>();
        signIn->setRequestTimeout(requestTimeout);
        signIn->setTimeouts(callbackWait, 5s);
        signedIn = std::make_unique<QSignalSpy>(signIn.get(), &PkceSignIn::signedIn);
        failed = std::make_unique<QSignalSpy>(signIn.get(), &PkceSignIn::failed);
        QVERIFY(signIn->start());
        QCOMPARE(slack->browser.urls.size(), 1);
        QCOMPARE(signIn->authorizationPage(), slack->browser.urls.first());
        state = QUrlQuery(slack->browser.urls.first())
                    .queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        port = signIn->port();
        QVERIFY(port > 0);
    }

    // Sends one request line (with a Host line) and waits for the answer's
    // status; 0 when the connection closed without one.
    int send(const QByteArray &requestLine)
    {
        LoopbackClient client(port, requestLine + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                        QByteArray::number(port) + "\r\n\r\n");
        if (!QTest::qWaitFor([&] { return client.isClosed(); }, waitMs))
            return -1;
        lastAnswer = client.answer();
        return client.status();
    }
    QByteArray lastAnswer;

    bool portAccepts() const
    {
        LoopbackClient client(port, QByteArray());
        return QTest::qWaitFor([&] { return client.isConnected() || client.isClosed(); }, waitMs) &&
               client.isConnected();
    }

    // The callback with this attempt's state and a code that needs decoding;
    // Slack's exchange then hands out the token.
    void rightCallbackSignsIn()
    {
        server().setDefaultReply(FakeSlackServer::Reply::json(successReply()));
        QCOMPARE(send("GET /callback?code=ab%2Fcd%3D&state=" + state.toLatin1()), 200);
        QTRY_COMPARE_WITH_TIMEOUT(signedIn->count(), 1, waitMs);
        QCOMPARE(signedIn->first().first().value<SlackCredentials>().token, token);
        QCOMPARE(failed->count(), 0);
        QCOMPARE(server().requests().size(), 1);
        QCOMPARE(decodeForm(server().requests().first().body).value(1),
                 qMakePair(QStringLiteral("code"), QStringLiteral("ab/cd=")));
        QVERIFY(!signIn->isRunning());
        QVERIFY(!portAccepts());
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<SlackCredentials>();
        log = std::make_unique<LogCapture>();
        slack = std::make_unique<SlackFixture>(cipherKey);
        QVERIFY(slack->isValid());
    }

    void init()
    {
        slack->reset();
        slack->useHost(server().host(), testClientId, QString());
    }

    void cleanup()
    {
        signedIn.reset();
        failed.reset();
        signIn.reset();
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &slack->browser, "openUrl");
    }

    void cleanupTestCase()
    {
        log.reset();
        const QStringList leaks = LogCapture::allLinesContainingAny({token, state});
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    // Requests that are not this attempt's callback get an error page and
    // the port keeps waiting; the right callback then signs in.
    void refusedRequestsKeepWaiting_data()
    {
        QTest::addColumn<QByteArray>("requestLine");
        QTest::addColumn<int>("status");
        QTest::newRow("callback without state") << QByteArray("GET /callback?code=c") << 400;
        QTest::newRow("empty state") << QByteArray("GET /callback?code=c&state=") << 400;
        QTest::newRow("other state") << QByteArray("GET /callback?code=c&state=other") << 400;
        QTest::newRow("error of another sign-in")
            << QByteArray("GET /callback?error=access_denied&state=other") << 400;
        QTest::newRow("state under another name")
            << QByteArray("GET /callback?code=c&State=%STATE%") << 400;
        QTest::newRow("other path with the state")
            << QByteArray("GET /favicon.ico?code=c&state=%STATE%") << 404;
        QTest::newRow("not a GET") << QByteArray("POST /callback?code=c&state=%STATE%") << 400;
    }

    void refusedRequestsKeepWaiting()
    {
        QFETCH(QByteArray, requestLine);
        QFETCH(int, status);
        start();
        QCOMPARE(send(requestLine.replace("%STATE%", state.toLatin1())), status);
        QCOMPARE(failed->count(), 0);
        QVERIFY(signIn->isRunning());
        QVERIFY(portAccepts());
        QVERIFY(server().requests().isEmpty());
        rightCallbackSignsIn();
    }

    // Only 127.0.0.1: another loopback address reaches a socket bound to
    // every address, but not the sign-in's port.
    void listensOnLoopbackOnly()
    {
        QTcpServer everywhere;
        QVERIFY(everywhere.listen(QHostAddress::AnyIPv4, 0));
        LoopbackClient control(everywhere.serverPort(), QByteArray(), QHostAddress("127.0.0.2"));
        QTRY_VERIFY(control.isConnected());

        start();
        LoopbackClient other(port, QByteArray(), QHostAddress("127.0.0.2"));
        QTRY_VERIFY(other.isClosed());
        QVERIFY(!other.isConnected());
        QCOMPARE(other.error(), QAbstractSocket::ConnectionRefusedError);
        rightCallbackSignsIn();
    }

    // Beyond the limit, connections are closed at once; those within it that
    // send nothing are closed after the request time-out. Every descriptor
    // comes back, and the callback still gets through.
    void idleConnectionsAreReleased()
    {
        const std::chrono::milliseconds requestTimeout = 3s;
        start(requestTimeout);
        const int descriptors = openDescriptors();
        const int opened = 3 * PkceSignIn::maxOpenConnections;
        std::vector<std::unique_ptr<LoopbackClient>> idle;
        for (int i = 0; i < opened; ++i)
            idle.push_back(std::make_unique<LoopbackClient>(port, QByteArray()));
        const auto closedCount = [&] {
            return int(std::count_if(idle.begin(), idle.end(),
                                     [](const auto &client) { return client->isClosed(); }));
        };
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(closedCount(), opened - PkceSignIn::maxOpenConnections, waitMs);
        if (clock.elapsed() < requestTimeout.count() / 2) {
            QTest::qWait(200);
            QCOMPARE(closedCount(), opened - PkceSignIn::maxOpenConnections);
        }
        QTRY_COMPARE_WITH_TIMEOUT(closedCount(), opened, requestTimeout.count() + waitMs);
        // Not before the time-out (a coarse timer may fire 5 % early).
        QVERIFY(clock.elapsed() >= requestTimeout.count() * 9 / 10);
        idle.clear();
        if (descriptors >= 0)
            QTRY_VERIFY(openDescriptors() <= descriptors);
        QCOMPARE(failed->count(), 0);
        rightCallbackSignsIn();
    }

    // The callback's error is markup and line breaks from outside: escaped
    // in the browser's page and the log, plain text for the user.
    void callbackErrorIsEscaped()
    {
        start();
        QCOMPARE(send("GET /callback?error=%3Cb%3Ex%3C%2Fb%3E%3Cfont%20color%3Dred%3Ey%0D%0A"
                      "Injected%3A%201&state=" +
                      state.toLatin1()),
                 200);
        QVERIFY(lastAnswer.contains("&lt;b&gt;x&lt;/b&gt;&lt;font color=red&gt;y"));
        QVERIFY(!lastAnswer.contains("<b>x"));
        QTRY_COMPARE(failed->count(), 1);
        const QString message = failed->first().first().toString();
        QVERIFY2(message.contains(QStringLiteral("<b>x</b><font color=red>y\nInjected: 1")),
                 qPrintable(message));
        QVERIFY(!message.contains(QLatin1Char('\r')));
        QVERIFY(log->contains(QtWarningMsg, QStringLiteral("nudora.slack"),
                              QStringLiteral("<b>x</b><font color=red>y\\r\\nInjected: 1")));
        for (const QString &line : log->lines())
            QVERIFY2(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')),
                     qPrintable(line));
        QVERIFY(server().requests().isEmpty());
        QVERIFY(!portAccepts());
    }

    // A browser that does not open leaves the attempt waiting, its page at
    // hand for the user.
    void browserNotOpenedKeepsWaiting()
    {
        QObject noBrowser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &noBrowser, "noSuchSlot");
        signIn = std::make_unique<PkceSignIn>();
        QSignalSpy notOpened(signIn.get(), &PkceSignIn::browserNotOpened);
        signedIn = std::make_unique<QSignalSpy>(signIn.get(), &PkceSignIn::signedIn);
        failed = std::make_unique<QSignalSpy>(signIn.get(), &PkceSignIn::failed);
        QVERIFY(signIn->start());
        QCOMPARE(notOpened.count(), 1);
        QVERIFY(signIn->isRunning());
        QCOMPARE(failed->count(), 0);
        const QUrlQuery page(signIn->authorizationPage());
        state = page.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        port = signIn->port();
        QCOMPARE(page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
                 QStringLiteral("http://127.0.0.1:%1/callback").arg(port));
        rightCallbackSignsIn();
    }

    void callbackWaitExpires()
    {
        start(5s, 300ms);
        QTRY_COMPARE(failed->count(), 1);
        QVERIFY(
            failed->first().first().toString().contains(QLatin1String("did not arrive in time")));
        QVERIFY(!signIn->isRunning());
        QVERIFY(signIn->authorizationPage().isEmpty());
        QVERIFY(!portAccepts());
        QCOMPARE(signedIn->count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPkceSignIn)
#include "tst_pkcesignin.moc"
