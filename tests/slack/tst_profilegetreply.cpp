#include "slack/profilegetreply.h"

#include <QtTest>

Q_DECLARE_METATYPE(SlackReadOutcome::Kind)

// Slack's answers to users.profile.get, as documented and otherwise.
class TestProfileGetReply : public QObject
{
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<SlackReadOutcome::Kind>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<qint64>("expiration");
        QTest::addColumn<bool>("huddle");
        using O = SlackReadOutcome;
        QTest::newRow("a status")
            << 200
            << QByteArray(
                   R"({"ok":true,"profile":{"status_text":"In a meeting",)"
                   R"("status_emoji":":spiral_calendar_pad:","status_expiration":1700000000,)"
                   R"("huddle_state":"default_unset","real_name":"A"}})")
            << O::Read << QString() << "In a meeting"
            << ":spiral_calendar_pad:" << qint64(1700000000) << false;
        QTest::newRow("in a huddle, no expiration field")
            << 200
            << QByteArray(R"({"ok":true,"profile":{"status_text":"","status_emoji":"",)"
                          R"("huddle_state":"in_a_huddle"}})")
            << O::Read << QString() << ""
            << "" << qint64(0) << true;
        QTest::newRow("null huddle state")
            << 200
            << QByteArray(R"({"ok":true,"profile":{"status_text":"x","status_emoji":"",)"
                          R"("huddle_state":null}})")
            << O::Read << QString() << "x"
            << "" << qint64(0) << false;
        QTest::newRow("no profile")
            << 200 << QByteArray(R"({"ok":true})") << O::Malformed << "no profile"
            << ""
            << "" << qint64(0) << false;
        QTest::newRow("profile not an object")
            << 200 << QByteArray(R"({"ok":true,"profile":[1]})") << O::Malformed << "no profile"
            << ""
            << "" << qint64(0) << false;
        QTest::newRow("text a number")
            << 200 << QByteArray(R"({"ok":true,"profile":{"status_text":5,"status_emoji":""}})")
            << O::Malformed << "status_text is not a string"
            << ""
            << "" << qint64(0) << false;
        QTest::newRow("emoji missing")
            << 200 << QByteArray(R"({"ok":true,"profile":{"status_text":""}})") << O::Malformed
            << "status_emoji is not a string"
            << ""
            << "" << qint64(0) << false;
        QTest::newRow("negative expiration")
            << 200
            << QByteArray(
                   R"({"ok":true,"profile":{"status_text":"","status_emoji":"","status_expiration":-4}})")
            << O::Malformed << "status_expiration is not a time"
            << ""
            << "" << qint64(0) << false;
        QTest::newRow("fractional expiration")
            << 200
            << QByteArray(
                   R"({"ok":true,"profile":{"status_text":"","status_emoji":"","status_expiration":1.5}})")
            << O::Malformed << "status_expiration is not a time"
            << ""
            << "" << qint64(0) << false;
        QTest::newRow("expiration as text")
            << 200
            << QByteArray(
                   R"({"ok":true,"profile":{"status_text":"","status_emoji":"","status_expiration":"1"}})")
            << O::Malformed << "status_expiration is not a time"
            << ""
            << "" << qint64(0) << false;
        QTest::newRow("huddle state a bool")
            << 200
            << QByteArray(
                   R"({"ok":true,"profile":{"status_text":"","status_emoji":"","huddle_state":true}})")
            << O::Malformed << "huddle_state is not a string"
            << ""
            << "" << qint64(0) << false;
        QTest::newRow("missing_scope")
            << 200
            << QByteArray(R"({"ok":false,"error":"missing_scope","needed":"users.profile:read"})")
            << O::MissingScope << "missing_scope"
            << ""
            << "" << qint64(0) << false;
        QTest::newRow("token_expired")
            << 200 << QByteArray(R"({"ok":false,"error":"token_expired"})") << O::TokenRefused
            << "token_expired"
            << ""
            << "" << qint64(0) << false;
        QTest::newRow("429") << 429 << QByteArray() << O::RateLimited << "ratelimited"
                             << ""
                             << "" << qint64(0) << false;
        QTest::newRow("502") << 502 << QByteArray("bad gateway") << O::Unreachable << "HTTP 502"
                             << ""
                             << "" << qint64(0) << false;
        QTest::newRow("a portal's page")
            << 200 << QByteArray("<html></html>") << O::Unreachable << "unreadable reply"
            << ""
            << "" << qint64(0) << false;
        QTest::newRow("another refusal")
            << 200 << QByteArray(R"({"ok":false,"error":"fatal_error"})") << O::Refused
            << "fatal_error"
            << ""
            << "" << qint64(0) << false;
        QByteArray huge = "{\"ok\":true,\"profile\":{\"status_text\":\"";
        huge += QByteArray(largestReadReplyBytes, 'a');
        huge += R"(","status_emoji":""}})";
        QTest::newRow("huge") << 200 << huge << O::Malformed << "reply too large"
                              << ""
                              << "" << qint64(0) << false;
    }

    void replies()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(SlackReadOutcome::Kind, kind);
        QFETCH(QString, error);
        const ProfileGetReply reply = readProfileGetReply(httpStatus, body, QByteArray("3"));
        QCOMPARE(reply.outcome.kind, kind);
        QCOMPARE(reply.outcome.error, error);
        if (kind != SlackReadOutcome::Read)
            return;
        QFETCH(QString, text);
        QFETCH(QString, emoji);
        QFETCH(qint64, expiration);
        QFETCH(bool, huddle);
        QCOMPARE(reply.profile.statusText, text);
        QCOMPARE(reply.profile.statusEmoji, emoji);
        QCOMPARE(reply.profile.statusExpiration, expiration);
        QCOMPARE(reply.profile.inHuddle, huddle);
    }

    void rateLimitKeepsItsWait()
    {
        QCOMPARE(readProfileGetReply(429, QByteArray(), " 12 ").outcome.retryAfterSeconds, 12);
    }
};

QTEST_APPLESS_MAIN(TestProfileGetReply)
#include "tst_profilegetreply.moc"
