#include "logcapture.h"
#include "slack/tokenexchange.h"
#include "slackfixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const quint64 cipherKey = 0x2233445566778899ULL;
const QString token = QStringLiteral("xoxe.xoxp-1-exchange-token");
const QString refreshToken = QStringLiteral("xoxe-1-exchange-refresh");

using Reply = FakeSlackServer::Reply;
using Kind = TokenExchangeOutcome::Kind;

constexpr int networkWaitMs = 20000;

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject tokenFields(bool rotating)
{
    QJsonObject fields{{"access_token", token}};
    if (rotating) {
        fields.insert("refresh_token", refreshToken);
        fields.insert("expires_in", 43200);
    }
    return fields;
}

} // namespace

class TestTokenExchange : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<SlackFixture> slack;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<TokenExchangeOutcome>();
        log = std::make_unique<LogCapture>();
        slack = std::make_unique<SlackFixture>(cipherKey);
        QVERIFY(slack->isValid());
    }

    void init() { slack->reset(); }

    void cleanupTestCase()
    {
        log.reset();
        const QStringList leaks =
            LogCapture::allLinesContainingAny({token, refreshToken, QStringLiteral("the-code")});
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    // Each reply or failure and the outcome it must give: the kind, the token
    // obtained, and the error (Slack's code, or the start of Qt's message).
    void outcomes_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("refusedConnection");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expectedToken");
        QTest::addColumn<QString>("expectedRefreshToken");
        QTest::addColumn<QString>("error");
        QTest::newRow("token") << Reply::json(
                                      json({{"ok", true}, {"authed_user", tokenFields(false)}}))
                               << false << int(Kind::Obtained) << token << QString() << QString();
        QTest::newRow("rotating token")
            << Reply::json(json({{"ok", true}, {"authed_user", tokenFields(true)}})) << false
            << int(Kind::Obtained) << token << refreshToken << QString();
        QJsonObject topLevel = tokenFields(true);
        topLevel.insert("ok", true);
        topLevel.insert("token_type", "user");
        QTest::newRow("refresh reply, the pair at the top level")
            << Reply::json(json(topLevel)) << false << int(Kind::Obtained) << token << refreshToken
            << QString();
        QTest::newRow("invalid_code")
            << Reply::json(json({{"ok", false}, {"error", "invalid_code"}})) << false
            << int(Kind::Refused) << QString() << QString() << "invalid_code";
        QTest::newRow("error page") << Reply::json("<html>Bad Gateway</html>", 502) << false
                                    << int(Kind::Refused) << QString() << QString() << "HTTP 502";
        QTest::newRow("refused connection") << Reply() << true << int(Kind::NetworkFailed)
                                            << QString() << QString() << "Connection refused";
        QTest::newRow("time-out") << Reply::hang() << false << int(Kind::TimedOut) << QString()
                                  << QString() << QString();
    }

    void outcomes()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, refusedConnection);
        QFETCH(int, kind);
        QFETCH(QString, expectedToken);
        QFETCH(QString, expectedRefreshToken);
        QFETCH(QString, error);
        if (refusedConnection)
            slack->useHost(QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()));
        else
            slack->server().enqueue(reply);

        TokenExchange exchange;
        exchange.setTimeout(1500ms);
        QSignalSpy finished(&exchange, &TokenExchange::finished);
        exchange.start({{QStringLiteral("code"), QStringLiteral("the-code")}});
        QVERIFY(exchange.isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, networkWaitMs);
        QVERIFY(!exchange.isRunning());

        const auto outcome = finished.first().first().value<TokenExchangeOutcome>();
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.credentials.token, expectedToken);
        QCOMPARE(outcome.credentials.refreshToken, expectedRefreshToken);
        if (expectedRefreshToken.isEmpty()) {
            QVERIFY(!outcome.credentials.expiresAt.isValid());
        } else {
            const qint64 left =
                QDateTime::currentDateTimeUtc().secsTo(outcome.credentials.expiresAt);
            QVERIFY2(left > 43000 && left <= 43200, qPrintable(QString::number(left)));
        }
        if (kind == Kind::NetworkFailed)
            QVERIFY2(outcome.error.startsWith(error, Qt::CaseInsensitive),
                     qPrintable(outcome.error));
        else
            QCOMPARE(outcome.error, error);
        // The user reads what went wrong, never a bare prefix.
        const QString text = tokenExchangeFailureText(outcome);
        QCOMPARE(text.isEmpty(), kind == Kind::Obtained);
        if (!error.isEmpty())
            QVERIFY2(text.contains(outcome.error), qPrintable(text));
        if (!refusedConnection) {
            QCOMPARE(slack->server().requests().size(), 1);
            QCOMPARE(slack->server().requests().first().path, QByteArray("/api/oauth.v2.access"));
        }
    }

    // An abandoned exchange reports nothing, even when Slack answers later.
    void abandonedReportsNothing()
    {
        slack->server().enqueue(Reply::hang());
        TokenExchange exchange;
        QSignalSpy finished(&exchange, &TokenExchange::finished);
        exchange.start({{QStringLiteral("code"), QStringLiteral("the-code")}});
        QTRY_COMPARE_WITH_TIMEOUT(slack->server().requests().size(), 1, networkWaitMs);
        exchange.abandon();
        QVERIFY(!exchange.isRunning());
        slack->server().answerHeld();
        QTest::qWait(200);
        QCOMPARE(finished.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTokenExchange)
#include "tst_tokenexchange.moc"
