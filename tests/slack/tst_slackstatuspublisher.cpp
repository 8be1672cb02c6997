#include "slack/slackstatuspublisher.h"
#include "slackfixture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const quint64 cipherKey = 0x1122334455667788ULL;
const QString token = QStringLiteral("xoxp-1111-2222-publisher-token");

using Reply = FakeSlackServer::Reply;
using Sync = SlackStatusPublisher::Sync;

// How long a test waits for anything that crosses the network; generous, for
// a sanitized build on a loaded machine.
constexpr int networkWaitMs = 20000;

// Short pauses, so that a test never waits long; a time-out long enough for a
// TLS handshake on a loaded machine.
SlackStatusPublisher::Timing fastTiming()
{
    SlackStatusPublisher::Timing timing;
    timing.transferTimeout = 3s;
    timing.minimumInterval = 50ms;
    timing.retryBase = 100ms;
    timing.retryCap = 400ms;
    return timing;
}

QString statusText(const FakeSlackServer::Request &request)
{
    const FormFieldList fields = decodeForm(request.body);
    if (fields.size() != 1 || fields.first().first != QLatin1String("profile"))
        return QString();
    return QJsonDocument::fromJson(fields.first().second.toUtf8())
        .object()
        .value(QLatin1String("status_text"))
        .toString();
}

const QString oldToken = QStringLiteral("xoxe.xoxp-1-old-rotating");
const QString oldRefresh = QStringLiteral("xoxe-1-old-refresh");
const QString newToken = QStringLiteral("xoxe.xoxp-1-new-rotating");
const QString newRefresh = QStringLiteral("xoxe-1-new-refresh");

Reply jsonReply(const QJsonObject &object)
{
    return Reply::json(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A refresh reply, with the pair at its top level.
Reply refreshed()
{
    return jsonReply({{"ok", true},
                      {"access_token", newToken},
                      {"refresh_token", newRefresh},
                      {"expires_in", 43200},
                      {"token_type", "user"}});
}

Reply refusal(const char *error)
{
    return jsonReply({{"ok", false}, {"error", QLatin1String(error)}});
}

// A request as the rotation table writes it: "refresh", or the status text
// and which token carried it ("S1 old", "S2 new").
QString described(const FakeSlackServer::Request &request)
{
    if (request.path == "/api/oauth.v2.access")
        return QStringLiteral("refresh");
    const QByteArray bearer = request.header("Authorization");
    const QString which = bearer == "Bearer " + oldToken.toUtf8()   ? QStringLiteral("old")
                          : bearer == "Bearer " + newToken.toUtf8() ? QStringLiteral("new")
                                                                    : QStringLiteral("other");
    return statusText(request) + QLatin1Char(' ') + which;
}

Status named(int number)
{
    return Status(QStringLiteral("S%1").arg(number), QColor(Qt::red), QStringLiteral(":x:"));
}

} // namespace

class TestSlackStatusPublisher : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SlackFixture> slack;
    FakeSlackServer *server = nullptr;
    std::unique_ptr<SlackStatusPublisher> publisher;
    QList<Sync> syncs;
    QList<qint64> arrivals; // ms since the test began, one per request received
    QElapsedTimer clock;

    QStringList requestedTexts() const
    {
        QStringList texts;
        for (const auto &request : server->requests())
            texts.append(statusText(request));
        return texts;
    }

    // The numbers of the statuses Slack accepted, in the order it did.
    QList<int> acceptedNumbers() const
    {
        QList<int> numbers;
        for (const auto &request : server->requests()) {
            if (request.accepted)
                numbers.append(statusText(request).mid(1).toInt());
        }
        return numbers;
    }

    bool settledOn(int number) const
    {
        return !acceptedNumbers().isEmpty() && acceptedNumbers().last() == number &&
               publisher->sync() == Sync::Current && !publisher->isWaiting();
    }

    void verifyNeverOlderAfterNewer()
    {
        const QList<int> numbers = acceptedNumbers();
        for (int i = 1; i < numbers.size(); ++i)
            QVERIFY2(numbers[i] > numbers[i - 1], qPrintable(requestedTexts().join(' ')));
    }

private slots:
    void initTestCase()
    {
        registerStatusType();
        qRegisterMetaType<SlackCredentials>();
        slack = std::make_unique<SlackFixture>(cipherKey);
        QVERIFY(slack->isValid());
        server = &slack->server();
        connect(server, &FakeSlackServer::requestReceived, this,
                [this] { arrivals.append(clock.elapsed()); });
    }

    void init()
    {
        slack->reset();
        syncs.clear();
        arrivals.clear();
        clock.start();
        publisher = std::make_unique<SlackStatusPublisher>();
        publisher->setTiming(fastTiming());
        publisher->setCredentials({token, QString(), QDateTime()});
        connect(publisher.get(), &SlackStatusPublisher::syncChanged, this,
                [this] { syncs.append(publisher->sync()); });
    }

    void cleanup() { publisher.reset(); }

    void firstStatusGoesAtOnce()
    {
        publisher->publish(named(1));
        QTRY_VERIFY_WITH_TIMEOUT(settledOn(1), networkWaitMs);
        const auto &request = server->requests().first();
        QCOMPARE(request.path, QByteArray("/api/users.profile.set"));
        QCOMPARE(request.header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(decodeForm(request.body).first().second,
                 QStringLiteral(
                     R"({ "status_text": "S1", "status_emoji": ":x:", "status_expiration": 0 })"));
        QVERIFY(syncs.isEmpty());
    }

    // After any of these, once the server answers normally, Slack has the
    // last status chosen, never took an older one after a newer one, and
    // nothing more is sent.
    void lastStatusArrivesAfterFailures_data()
    {
        QTest::addColumn<QList<Reply>>("script");
        QTest::addColumn<Sync>("shown");
        QTest::newRow("hang") << QList<Reply>{Reply::hang()} << Sync::Unreachable;
        // Qt sends a request again by itself when its connection closes
        // unanswered, twice; the third drop reaches the publisher.
        QTest::newRow("drops") << QList<Reply>{Reply::drop(), Reply::drop(), Reply::drop(),
                                               Reply::drop()}
                               << Sync::Unreachable;
        QTest::newRow("closed mid-reply")
            << QList<Reply>{Reply::closeMidReply()} << Sync::Unreachable;
        QTest::newRow("500 and 503")
            << QList<Reply>{Reply::json("oops", 500),
                            Reply::json("busy", 503).withHeader("Retry-After", "0")}
            << Sync::Unreachable;
        QTest::newRow("not Slack's JSON")
            << QList<Reply>{Reply::json("<html>portal</html>")} << Sync::Unreachable;
        QTest::newRow("429 with Retry-After")
            << QList<Reply>{Reply::rateLimit("1")} << Sync::RateLimited;
        QTest::newRow("429 without Retry-After")
            << QList<Reply>{Reply::rateLimit()} << Sync::RateLimited;
        QTest::newRow("200 ratelimited")
            << QList<Reply>{Reply::json(R"({"ok":false,"error":"ratelimited"})")}
            << Sync::RateLimited;
        QTest::newRow("mixed") << QList<Reply>{Reply::drop(), Reply::rateLimit("0"),
                                               Reply::json("oops", 500), Reply::hang(),
                                               Reply::closeMidReply()}
                               << Sync::Unreachable;
    }

    void lastStatusArrivesAfterFailures()
    {
        QFETCH(QList<Reply>, script);
        QFETCH(Sync, shown);
        for (const Reply &reply : script)
            server->enqueue(reply);
        for (int number = 1; number <= 3; ++number) {
            publisher->publish(named(number));
            QTest::qWait(30);
        }
        QTRY_VERIFY_WITH_TIMEOUT(settledOn(3), networkWaitMs);
        QVERIFY(syncs.contains(shown));
        QCOMPARE(syncs.last(), Sync::Current);
        QCOMPARE(publisher->syncReason(), QString());
        verifyNeverOlderAfterNewer();
        const int sent = server->requests().size();
        QTest::qWait(300);
        QCOMPARE(server->requests().size(), sent);
    }

    // A status chosen while the first request hangs goes out as soon as that
    // request times out, not after a back-off pause.
    void hungRequestDelaysLaterStatusOnlyByTheTimeOut()
    {
        SlackStatusPublisher::Timing timing = fastTiming();
        timing.retryBase = 60s;
        publisher->setTiming(timing);
        server->enqueue(Reply::hang());
        publisher->publish(named(1));
        QTRY_COMPARE_WITH_TIMEOUT(server->requests().size(), 1, networkWaitMs);
        QElapsedTimer sinceChoice;
        sinceChoice.start();
        publisher->publish(named(2));
        QTRY_VERIFY_WITH_TIMEOUT(settledOn(2), networkWaitMs);
        QVERIFY2(sinceChoice.elapsed() < (timing.transferTimeout + 10s).count(),
                 qPrintable(QString::number(sinceChoice.elapsed())));
        QCOMPARE(acceptedNumbers(), QList<int>{2});
        QVERIFY(syncs.contains(Sync::Unreachable));
    }

    // A burst of changes sends the first at once and the last after the
    // minimum interval; nothing in between.
    void burstSendsFirstAndLast()
    {
        SlackStatusPublisher::Timing timing = fastTiming();
        timing.minimumInterval = 1s;
        publisher->setTiming(timing);
        for (int number = 1; number <= 20; ++number) {
            publisher->publish(named(number));
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(settledOn(20), networkWaitMs);
        QCOMPARE(requestedTexts(), QStringList({"S1", "S20"}));
    }

    void retriesBackOffUpToTheCap()
    {
        SlackStatusPublisher::Timing timing = fastTiming();
        timing.retryBase = 300ms;
        timing.retryCap = 1200ms;
        publisher->setTiming(timing);
        server->setDefaultReply(Reply::json("oops", 500));
        publisher->publish(named(1));
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() >= 5, networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(publisher->isWaiting(), networkWaitMs);
        QCOMPARE(publisher->sync(), Sync::Unreachable);
        QCOMPARE(publisher->syncReason(), QStringLiteral("HTTP 500"));
        // Each pause at least doubles until the cap, which is not exceeded
        // (a doubled cap would be 2400 ms).
        const QList<int> pauses = {300, 600, 1200, 1200};
        for (int i = 0; i < pauses.size(); ++i) {
            const qint64 gap = arrivals[i + 1] - arrivals[i];
            QVERIFY2(gap >= pauses[i] - 10,
                     qPrintable(QStringLiteral("pause %1: %2 ms").arg(i).arg(gap)));
        }
        QVERIFY2(arrivals[4] - arrivals[3] < 2400, qPrintable(QString::number(arrivals[4])));
        QCOMPARE(requestedTexts().count(QStringLiteral("S1")), requestedTexts().size());

        // Giving up on Slack ends the retries and arms nothing.
        publisher->cancel();
        QVERIFY(!publisher->isWaiting());
        QCOMPARE(publisher->sync(), Sync::Current);
        const int sent = server->requests().size();
        QTest::qWait(600);
        QCOMPARE(server->requests().size(), sent);
    }

    void rateLimitWaitsForRetryAfter_data()
    {
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("shortest");
        QTest::addColumn<int>("longest");
        QTest::newRow("1 s") << QByteArray("1") << 5000 << 950 << 10000;
        QTest::newRow("capped") << QByteArray("3600") << 300 << 280 << 10000;
    }

    void rateLimitWaitsForRetryAfter()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, cap);
        QFETCH(int, shortest);
        QFETCH(int, longest);
        SlackStatusPublisher::Timing timing = fastTiming();
        timing.retryCap = std::chrono::milliseconds(cap);
        publisher->setTiming(timing);
        QSignalSpy rateLimited(publisher.get(), &SlackStatusPublisher::rateLimited);
        server->enqueue(Reply::rateLimit(retryAfter));
        publisher->publish(named(1));
        QTRY_COMPARE_WITH_TIMEOUT(rateLimited.count(), 1, networkWaitMs);
        QCOMPARE(publisher->sync(), Sync::RateLimited);
        QVERIFY(publisher->isWaiting());
        // A change meanwhile waits too, and replaces the status that waited.
        publisher->publish(named(2));
        QTRY_VERIFY_WITH_TIMEOUT(settledOn(2), networkWaitMs);
        QCOMPARE(requestedTexts(), QStringList({"S1", "S2"}));
        const qint64 wait = arrivals[1] - arrivals[0];
        QVERIFY2(wait >= shortest && wait < longest, qPrintable(QString::number(wait)));
    }

    void refusedStatusIsNotSentAgain()
    {
        server->enqueue(Reply::json(R"({"ok":false,"error":"too_long"})"));
        publisher->publish(named(1));
        QTRY_COMPARE_WITH_TIMEOUT(publisher->sync(), Sync::Refused, networkWaitMs);
        QCOMPARE(publisher->syncReason(), QStringLiteral("too_long"));
        QCOMPARE(publisher->refusedStatusName(), QStringLiteral("S1"));
        QVERIFY(!publisher->isWaiting());
        QTest::qWait(300);
        QCOMPARE(server->requests().size(), 1);

        publisher->publish(named(2));
        QTRY_VERIFY_WITH_TIMEOUT(settledOn(2), networkWaitMs);
        QCOMPARE(syncs, QList<Sync>({Sync::Refused, Sync::Current}));
    }

    void refusedTokenStopsSending_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("reason");
        QTest::newRow("token_revoked")
            << Reply::json(R"({"ok":false,"error":"token_revoked"})") << "token_revoked";
        QTest::newRow("invalid_auth")
            << Reply::json(R"({"ok":false,"error":"invalid_auth"})") << "invalid_auth";
        QTest::newRow("not_authed 401")
            << Reply::json(R"({"ok":false,"error":"not_authed"})", 401) << "not_authed";
    }

    // Until the user reconnects, nothing is sent with the refused token; the
    // new token then carries the status chosen last.
    void refusedTokenStopsSending()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, reason);
        server->enqueue(reply);
        publisher->publish(named(1));
        QTRY_COMPARE_WITH_TIMEOUT(publisher->sync(), Sync::TokenRefused, networkWaitMs);
        QCOMPARE(publisher->syncReason(), reason);
        publisher->publish(named(2));
        publisher->setCredentials({token, QString(), QDateTime()});
        QTest::qWait(300);
        QCOMPARE(server->requests().size(), 1);
        QVERIFY(!publisher->isWaiting());
        QCOMPARE(publisher->sync(), Sync::TokenRefused);

        const QString anotherToken = QStringLiteral("xoxp-3333-4444-new-token");
        publisher->setCredentials({anotherToken, QString(), QDateTime()});
        QTRY_VERIFY_WITH_TIMEOUT(settledOn(2), networkWaitMs);
        QCOMPARE(server->requests().last().header("Authorization"),
                 "Bearer " + anotherToken.toUtf8());
    }

    // After an outage the status chosen last arrives within the retry cap of
    // the server's return.
    void outageEndsWithTheLastStatus()
    {
        server->beginOutage();
        publisher->publish(named(1));
        QTRY_COMPARE_WITH_TIMEOUT(publisher->sync(), Sync::Unreachable, networkWaitMs);
        QTest::qWait(300);
        publisher->publish(named(2));
        QTest::qWait(800);
        QVERIFY(publisher->isWaiting());
        QVERIFY(server->endOutage());
        QElapsedTimer sinceReturn;
        sinceReturn.start();
        QTRY_VERIFY_WITH_TIMEOUT(settledOn(2), networkWaitMs);
        QVERIFY2(sinceReturn.elapsed() < (fastTiming().retryCap + 10s).count(),
                 qPrintable(QString::number(sinceReturn.elapsed())));
        QCOMPARE(requestedTexts(), QStringList{"S2"});
    }

    void cancelAbandonsTheRequestInFlight()
    {
        server->enqueue(Reply::hang());
        publisher->publish(named(1));
        QTRY_COMPARE_WITH_TIMEOUT(server->requests().size(), 1, networkWaitMs);
        publisher->cancel();
        QTest::qWait(static_cast<int>((fastTiming().transferTimeout + 300ms).count()));
        QCOMPARE(server->requests().size(), 1);
        QVERIFY(!publisher->isWaiting());
        QVERIFY(syncs.isEmpty());
    }

    // Rotating tokens: each row starts from credentials that expire in
    // expiresIn seconds, queues Slack's replies in order and publishes S1
    // (and, with holdRefresh, S2 and S3 while the first refresh is held). The
    // requests, the final sync and the credentials announced must follow.
    void rotation_data()
    {
        QTest::addColumn<int>("expiresIn");
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<bool>("holdRefresh");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<Sync>("sync");
        QTest::addColumn<int>("announced");
        const Reply ok = Reply::json(R"({"ok":true})");
        QTest::newRow("expiring soon: refresh, then the update")
            << 60 << QList<Reply>{refreshed(), ok} << false << QStringList{"refresh", "S1 new"}
            << Sync::Current << 1;
        QTest::newRow("not expiring soon: the update alone")
            << 3600 << QList<Reply>{ok} << false << QStringList{"S1 old"} << Sync::Current << 0;
        QTest::newRow("token_expired: one refresh, the update once more")
            << 3600 << QList<Reply>{refusal("token_expired"), refreshed(), ok} << false
            << QStringList{"S1 old", "refresh", "S1 new"} << Sync::Current << 1;
        QTest::newRow("invalid_auth: one refresh, the update once more")
            << 3600 << QList<Reply>{refusal("invalid_auth"), refreshed(), ok} << false
            << QStringList{"S1 old", "refresh", "S1 new"} << Sync::Current << 1;
        QTest::newRow("refused again after the refresh: reconnect")
            << 3600 << QList<Reply>{refusal("token_expired"), refreshed(), refusal("token_expired")}
            << false << QStringList{"S1 old", "refresh", "S1 new"} << Sync::TokenRefused << 1;
        QTest::newRow("token_revoked: no refresh, reconnect")
            << 3600 << QList<Reply>{refusal("token_revoked")} << false << QStringList{"S1 old"}
            << Sync::TokenRefused << 0;
        QTest::newRow("refresh refused: reconnect")
            << 60 << QList<Reply>{refusal("invalid_refresh_token")} << false
            << QStringList{"refresh"} << Sync::TokenRefused << 0;
        QTest::newRow("refresh refused after token_expired: reconnect")
            << 3600 << QList<Reply>{refusal("token_expired"), refusal("invalid_refresh_token")}
            << false << QStringList{"S1 old", "refresh"} << Sync::TokenRefused << 0;
        QTest::newRow("two statuses during a refresh: one refresh, the latest sent")
            << 60 << QList<Reply>{Reply::hang(), ok} << true << QStringList{"refresh", "S3 new"}
            << Sync::Current << 1;
    }

    void rotation()
    {
        QFETCH(int, expiresIn);
        QFETCH(QList<Reply>, replies);
        QFETCH(bool, holdRefresh);
        QFETCH(QStringList, requests);
        QFETCH(Sync, sync);
        QFETCH(int, announced);
        // A public client: no secret in the build.
        slack->useHost(server->host(), testClientId, QString());
        for (const Reply &reply : replies)
            server->enqueue(reply);
        SlackCredentials credentials;
        credentials.token = oldToken;
        credentials.refreshToken = oldRefresh;
        credentials.expiresAt = QDateTime::currentDateTimeUtc().addSecs(expiresIn);
        publisher->setCredentials(credentials);
        QSignalSpy announcements(publisher.get(), &SlackStatusPublisher::credentialsRefreshed);

        publisher->publish(named(1));
        if (holdRefresh) {
            QTRY_COMPARE_WITH_TIMEOUT(server->requests().size(), 1, networkWaitMs);
            QVERIFY(publisher->isRefreshing());
            publisher->publish(named(2));
            publisher->publish(named(3));
            server->setDefaultReply(refreshed());
            server->answerHeld();
            server->setDefaultReply(Reply::json(R"({"ok":true})"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(server->requests().size() == requests.size() &&
                                     !publisher->isRefreshing() && publisher->sync() == sync,
                                 networkWaitMs);
        QTest::qWait(300); // nothing more follows
        QStringList seen;
        for (const auto &request : server->requests())
            seen.append(described(request));
        QCOMPARE(seen, requests);
        QCOMPARE(publisher->sync(), sync);

        // Every refresh carries exactly these fields.
        for (const auto &request : server->requests()) {
            if (request.path != "/api/oauth.v2.access")
                continue;
            const FormFieldList expected = {{"grant_type", "refresh_token"},
                                            {"refresh_token", oldRefresh},
                                            {"client_id", testClientId}};
            QCOMPARE(decodeForm(request.body), expected);
            QVERIFY(!request.hasHeader("Authorization"));
        }
        QCOMPARE(announcements.count(), announced);
        if (announced > 0) {
            const auto fresh = announcements.last().first().value<SlackCredentials>();
            QCOMPARE(fresh.token, newToken);
            QCOMPARE(fresh.refreshToken, newRefresh);
            QVERIFY(fresh.expiresWithin(43201s));
            QVERIFY(!fresh.expiresWithin(43000s));
            QCOMPARE(publisher->credentials().token, newToken);
        }
    }

    // A build with a client secret adds it to the refresh, as Slack asks of
    // confidential clients.
    void refreshOfConfidentialClientCarriesSecret()
    {
        server->enqueue(refreshed());
        SlackCredentials credentials;
        credentials.token = oldToken;
        credentials.refreshToken = oldRefresh;
        credentials.expiresAt = QDateTime::currentDateTimeUtc().addSecs(60);
        publisher->setCredentials(credentials);
        publisher->publish(named(1));
        QTRY_VERIFY_WITH_TIMEOUT(settledOn(1), networkWaitMs);
        const FormFieldList expected = {{"grant_type", "refresh_token"},
                                        {"refresh_token", oldRefresh},
                                        {"client_id", testClientId},
                                        {"client_secret", testClientSecret}};
        QCOMPARE(decodeForm(server->requests().first().body), expected);
    }

    void updatesShareOneConnection()
    {
        for (int number = 1; number <= 3; ++number) {
            publisher->publish(named(number));
            QTRY_VERIFY_WITH_TIMEOUT(settledOn(number), networkWaitMs);
        }
        QCOMPARE(server->connectionCount(), 1);
        QCOMPARE(server->handshakeCount(), 1);
    }

    // TLS is verified: a server the system does not trust gets no request.
    void untrustedServerGetsNothing()
    {
        FakeSlackServer untrusted(SlackFixture::tlsDirectory() + "untrusted.pem",
                                  SlackFixture::tlsDirectory() + "untrusted.key");
        QVERIFY(untrusted.start());
        slack->useHost(untrusted.host());
        publisher->publish(named(1));
        QTRY_COMPARE_WITH_TIMEOUT(publisher->sync(), Sync::Unreachable, networkWaitMs);
        QCOMPARE(publisher->syncReason(), QStringLiteral("secure connection failed"));
        QVERIFY(untrusted.connectionCount() >= 1);
        QCOMPARE(untrusted.handshakeCount(), 0);
        QVERIFY(untrusted.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSlackStatusPublisher)
#include "tst_slackstatuspublisher.moc"
