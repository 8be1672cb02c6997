#include "slack/profilesetreply.h"
#include "slack/slacktoken.h"

#include <QtTest>

Q_DECLARE_METATYPE(ProfileSetOutcome::Kind)

class TestProfileSetReply : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<ProfileSetOutcome::Kind>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("retryAfterSeconds");
        using O = ProfileSetOutcome;
        QTest::newRow("ok") << 200 << QByteArray(R"({"ok":true,"profile":{}})") << QByteArray()
                            << O::Arrived << QString() << -1;
        QTest::newRow("too_long") << 200 << QByteArray(R"({"ok":false,"error":"too_long"})")
                                  << QByteArray() << O::Refused << "too_long" << -1;
        QTest::newRow("refused without error")
            << 200 << QByteArray(R"({"ok":false})") << QByteArray() << O::Refused
            << "no reason given" << -1;
        QTest::newRow("200 ratelimited")
            << 200 << QByteArray(R"({"ok":false,"error":"ratelimited"})") << QByteArray("7")
            << O::RateLimited << "ratelimited" << 7;
        QTest::newRow("429 with Retry-After")
            << 429 << QByteArray() << QByteArray(" 30 ") << O::RateLimited << "ratelimited" << 30;
        QTest::newRow("429 without Retry-After")
            << 429 << QByteArray("{}") << QByteArray() << O::RateLimited << "ratelimited" << -1;
        QTest::newRow("429 with a date")
            << 429 << QByteArray() << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT") << O::RateLimited
            << "ratelimited" << -1;
        QTest::newRow("500") << 500 << QByteArray("oops") << QByteArray("5") << O::Unreachable
                             << "HTTP 500" << -1;
        QTest::newRow("503 with Slack's JSON")
            << 503 << QByteArray(R"({"ok":false,"error":"invalid_auth"})") << QByteArray()
            << O::Unreachable << "HTTP 503" << -1;
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>portal</html>") << QByteArray()
                                      << O::Unreachable << "unreadable reply" << -1;
        QTest::newRow("200 ok not a bool") << 200 << QByteArray(R"({"ok":"true"})") << QByteArray()
                                           << O::Unreachable << "unreadable reply" << -1;
        QTest::newRow("token_revoked in 200")
            << 200 << QByteArray(R"({"ok":false,"error":"token_revoked"})") << QByteArray()
            << O::TokenRefused << "token_revoked" << -1;
        QTest::newRow("invalid_auth in 200")
            << 200 << QByteArray(R"({"ok":false,"error":"invalid_auth"})") << QByteArray()
            << O::TokenRefused << "invalid_auth" << -1;
        QTest::newRow("not_authed 401") << 401 << QByteArray(R"({"ok":false,"error":"not_authed"})")
                                        << QByteArray() << O::TokenRefused << "not_authed" << -1;
        QTest::newRow("401 without body")
            << 401 << QByteArray() << QByteArray() << O::TokenRefused << "HTTP 401" << -1;
        QTest::newRow("missing_scope 403")
            << 403 << QByteArray(R"({"ok":false,"error":"missing_scope"})") << QByteArray()
            << O::TokenRefused << "missing_scope" << -1;
        QTest::newRow("404") << 404 << QByteArray("not found") << QByteArray() << O::Refused
                             << "HTTP 404" << -1;
    }

    void outcomes()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, retryAfter);
        QFETCH(ProfileSetOutcome::Kind, kind);
        QFETCH(QString, error);
        QFETCH(int, retryAfterSeconds);
        const ProfileSetOutcome outcome = readProfileSetReply(httpStatus, body, retryAfter);
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.error, error);
        if (kind == ProfileSetOutcome::RateLimited)
            QCOMPARE(outcome.retryAfterSeconds, retryAfterSeconds);
    }

    void tokenErrors()
    {
        for (const char *error :
             {"invalid_auth", "token_revoked", "token_expired", "account_inactive", "not_authed",
              "missing_scope", "no_permission"})
            QVERIFY2(isTokenError(QString::fromLatin1(error)), error);
        for (const char *error : {"", "too_long", "ratelimited", "invalid_auth "})
            QVERIFY2(!isTokenError(QString::fromLatin1(error)), error);
    }

    void retryAfter_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("seconds");
        QTest::newRow("0") << QByteArray("0") << 0;
        QTest::newRow("30") << QByteArray("30") << 30;
        QTest::newRow("white space") << QByteArray("\t 12 \r") << 12;
        QTest::newRow("a day") << QByteArray("86400") << 86400;
        QTest::newRow("more than a day") << QByteArray("86401") << 86400;
        QTest::newRow("overflowing") << QByteArray("99999999999999999999999") << 86400;
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("negative") << QByteArray("-5") << -1;
        QTest::newRow("fraction") << QByteArray("1.5") << -1;
        QTest::newRow("inner space") << QByteArray("1 5") << -1;
        QTest::newRow("date") << QByteArray("Fri, 31 Dec 1999 23:59:59 GMT") << -1;
    }

    void retryAfter()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, seconds);
        QCOMPARE(parseRetryAfterSeconds(value), seconds);
    }

    void wellFormedTokens_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("user token") << "xoxp-1234-5678-abcdef" << true;
        QTest::newRow("rotating token") << "xoxe.xoxp-1-Mi0yLTEyMzQ" << true;
        QTest::newRow("all printable") << "!~azAZ09" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("line break") << "xoxp-1\r\nX-Injected: 1" << false;
        QTest::newRow("line feed at the end") << "xoxp-1\n" << false;
        QTest::newRow("space") << "xoxp 1" << false;
        QTest::newRow("tab") << "xoxp\t1" << false;
        QTest::newRow("NUL") << QString::fromLatin1("xoxp\0001", 6) << false;
        QTest::newRow("DEL") << "xoxp\x7f" << false;
        QTest::newRow("non-ASCII") << QString::fromUtf8("xoxp-é") << false;
    }

    void wellFormedTokens()
    {
        QFETCH(QString, token);
        QFETCH(bool, wellFormed);
        QCOMPARE(isWellFormedToken(token), wellFormed);
    }
};

QTEST_GUILESS_MAIN(TestProfileSetReply)
#include "tst_profilesetreply.moc"
