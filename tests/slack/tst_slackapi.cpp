#include "fakeslackserver.h"
#include "slack/slackapi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// The request and reply formats of the Slack exchanges, over plain strings.
class TestSlackApi : public QObject
{
    Q_OBJECT

private slots:
    void urls_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("authorisation")
            << authorizationUrl("slack.com", "123456789012.1234567890123")
            << "https://slack.com/oauth/v2/authorize?user_scope=users.profile:write"
               "&client_id=123456789012.1234567890123";
        QTest::newRow("authorisation with port")
            << authorizationUrl("localhost:4443", "1.2")
            << "https://localhost:4443/oauth/v2/authorize?user_scope=users.profile:write"
               "&client_id=1.2";
        // The scope of the process while "Follow Slack" is off, and with it on.
        QTest::newRow("authorisation, reading")
            << authorizationUrl("slack.com", "123456789012.1234567890123", slackUserScope(true))
            << "https://slack.com/oauth/v2/authorize"
               "?user_scope=users.profile:write,"
               "users.profile:read,dnd:read"
               "&client_id=123456789012.1234567890123";
        QTest::newRow("PKCE, writing only")
            << pkceAuthorizationUrl("slack.com", "1.2", "http://127.0.0.1:5/callback", "s", "c",
                                    slackUserScope(false))
            << "https://slack.com/oauth/v2/authorize?user_scope=users.profile%3Awrite"
               "&client_id=1.2&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcallback&state=s"
               "&code_challenge=c&code_challenge_method=S256";
        QTest::newRow("PKCE, reading")
            << pkceAuthorizationUrl("slack.com", "1.2", "http://127.0.0.1:5/callback", "s", "c",
                                    slackUserScope(true))
            << "https://slack.com/oauth/v2/authorize?user_scope=users.profile%3Awrite%2C"
               "users.profile%3Aread%2Cdnd%3Aread"
               "&client_id=1.2&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcallback&state=s"
               "&code_challenge=c&code_challenge_method=S256";
        QTest::newRow("profile method") << slackUrl("slack.com", "/api/users.profile.set")
                                        << "https://slack.com/api/users.profile.set";
        QTest::newRow("exchange method") << slackUrl("127.0.0.1:8443", "/api/oauth.v2.access")
                                         << "https://127.0.0.1:8443/api/oauth.v2.access";
    }

    void urls()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, expected);
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
    }

    void authorizationUrlParts()
    {
        const QUrl url = authorizationUrl("localhost:4443", "123456789012.1234567890123");
        QCOMPARE(url.host(), QStringLiteral("localhost"));
        QCOMPARE(url.port(), 4443);
        QCOMPARE(url.path(), QStringLiteral("/oauth/v2/authorize"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue("user_scope"), QStringLiteral("users.profile:write"));
        QCOMPARE(query.queryItemValue("client_id"), QStringLiteral("123456789012.1234567890123"));
    }

    // The default scope of a sign-in follows the process's choice.
    void signInScopeFollowsTheOption()
    {
        QCOMPARE(signInUserScope(), slackUserScope(false));
        setSignInReadsSlack(true);
        QCOMPARE(QUrlQuery(authorizationUrl("slack.com", "1.2")).queryItemValue("user_scope"),
                 QStringLiteral("users.profile:write,users.profile:read,dnd:read"));
        setSignInReadsSlack(false);
        QCOMPARE(QUrlQuery(authorizationUrl("slack.com", "1.2")).queryItemValue("user_scope"),
                 QStringLiteral("users.profile:write"));
    }

    void jsonStringEscapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Busy"
                               << R"("Busy")";
        QTest::newRow("empty") << ""
                               << R"("")";
        QTest::newRow("quotation mark") << "Say \"hi\""
                                        << "\"Say \\\"hi\\\"\"";
        QTest::newRow("ends in a quote") << "Busy\""
                                         << "\"Busy\\\"\"";
        QTest::newRow("reverse solidus") << "C:\\temp\\"
                                         << "\"C:\\\\temp\\\\\"";
        QTest::newRow("short escapes")
            << QString("a\bb\fc\nd\re\tf") << "\"a\\bb\\fc\\nd\\re\\tf\"";
        QTest::newRow("other controls")
            << QString::fromUtf16(u"\u0001x\u001f") << "\"\\u0001x\\u001f\"";
        QTest::newRow("nul") << QString(QChar(0)) << "\"\\u0000\"";
        QTest::newRow("unchanged") << QString::fromUtf8("/ \x7f Grüße 😀 <&>'")
                                   << QString::fromUtf8("\"/ \x7f Grüße 😀 <&>'\"");
    }

    void jsonStringEscapes()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(jsonString(text), expected);
    }

    // Every code unit below U+0080 survives a JSON parser, one at a time and
    // all together.
    void jsonStringParsesBack()
    {
        QString all;
        for (ushort unit = 0; unit < 0x80; ++unit) {
            const QString text(QChar{unit});
            all += text;
            const QByteArray json = ("[" + jsonString(text) + "]").toUtf8();
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(json, &error);
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(QString::number(unit)));
            QCOMPARE(document.array().at(0).toString(), text);
        }
        const QJsonDocument document =
            QJsonDocument::fromJson(("[" + jsonString(all) + "]").toUtf8());
        QCOMPARE(document.array().at(0).toString(), all);
    }

    void profileTextLayout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("expected");
        QTest::newRow("busy")
            << "Busy"
            << ":face_with_monocle:"
            << R"({ "status_text": "Busy", "status_emoji": ":face_with_monocle:", "status_expiration": 0 })";
        QTest::newRow("empty emoji")
            << "Away"
            << ""
            << R"({ "status_text": "Away", "status_emoji": "", "status_expiration": 0 })";
        QTest::newRow("quote in name") << "Busy\""
                                       << ":+1:"
                                       << "{ \"status_text\": \"Busy\\\"\", \"status_emoji\": "
                                          "\":+1:\", \"status_expiration\": 0 }";
    }

    void profileTextLayout()
    {
        QFETCH(QString, name);
        QFETCH(QString, emoji);
        QFETCH(QString, expected);
        QCOMPARE(profileText(name, emoji), expected);
    }

    void profileTextIsJson()
    {
        const QString name = QString::fromUtf8("a \"b\" \\ c\n\t\x01 Grüße 😀");
        const QString emoji = QStringLiteral(":+1:");
        QJsonParseError error;
        const QJsonDocument document =
            QJsonDocument::fromJson(profileText(name, emoji).toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject profile = document.object();
        QCOMPARE(profile.size(), 3);
        QCOMPARE(profile.value("status_text").toString(), name);
        QCOMPARE(profile.value("status_emoji").toString(), emoji);
        QVERIFY(profile.value("status_expiration").isDouble());
        QCOMPARE(profile.value("status_expiration").toInt(-1), 0);
    }

    void formBodyEncodesEveryReservedByte_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("unreserved") << "Az09-._~" << QByteArray("profile=Az09-._~");
        QTest::newRow("space and plus") << "a b+c" << QByteArray("profile=a%20b%2Bc");
        QTest::newRow("delimiters") << "&=#?/" << QByteArray("profile=%26%3D%23%3F%2F");
        QTest::newRow("percent") << "100% %2B" << QByteArray("profile=100%25%20%252B");
        QTest::newRow("utf-8") << QString::fromUtf8("ü😀")
                               << QByteArray("profile=%C3%BC%F0%9F%98%80");
        QTest::newRow("empty") << "" << QByteArray("profile=");
    }

    void formBodyEncodesEveryReservedByte()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(formBody({{"profile", value}}), expected);
    }

    void formBodyRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("spaces") << "   ";
        QTest::newRow("plus") << ":+1:";
        QTest::newRow("ampersand and equals") << "C++ & tea = 100%";
        QTest::newRow("escaped-looking") << "%2B%20%zz%";
        QTest::newRow("hash and quotes") << R"(#1 "x" 'y')";
        QTest::newRow("json")
            << R"({ "status_text": "a+b", "status_emoji": "", "status_expiration": 0 })";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße, 東京 😀");
        QTest::newRow("controls") << QString::fromUtf8("a\nb\r\tc\x01");
    }

    // A standard form decoder gives back every key and value unchanged, in
    // order.
    void formBodyRoundTrip()
    {
        QFETCH(QString, value);
        const FormFieldList fields = {
            {"client_id", value}, {value + "=&+", "second"}, {"code", value}};
        const QByteArray body = formBody({fields[0], fields[1], fields[2]});
        QCOMPARE(decodeForm(body), fields);
    }

    void tokenExchangeReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("error");
        const QString noToken = "no access token in the reply";
        QTest::newRow("success")
            << QByteArray(
                   R"({"ok":true,"authed_user":{"id":"U1","access_token":"xoxp-1"},"team":{}})")
            << true << "xoxp-1"
            << "";
        QTest::newRow("refused") << QByteArray(R"({"ok":false,"error":"invalid_code"})") << false
                                 << ""
                                 << "invalid_code";
        QTest::newRow("refused without error") << QByteArray(R"({"ok":false})") << false << ""
                                               << "";
        QTest::newRow("no ok") << QByteArray(R"({"error":"x"})") << false << ""
                               << "x";
        QTest::newRow("ok as text")
            << QByteArray(R"({"ok":"true","authed_user":{"access_token":"t"}})") << false << ""
            << "";
        QTest::newRow("not JSON") << QByteArray("<html>Bad Gateway</html>") << false << ""
                                  << "";
        QTest::newRow("empty body") << QByteArray() << false << ""
                                    << "";
        QTest::newRow("array") << QByteArray(R"([{"ok":true}])") << false << ""
                               << "";
        QTest::newRow("no authed_user") << QByteArray(R"({"ok":true})") << false << "" << noToken;
        QTest::newRow("no access_token")
            << QByteArray(R"({"ok":true,"authed_user":{"id":"U1"}})") << false << "" << noToken;
        QTest::newRow("empty access_token")
            << QByteArray(R"({"ok":true,"authed_user":{"access_token":""}})") << false << ""
            << noToken;
        QTest::newRow("access_token not text")
            << QByteArray(R"({"ok":true,"authed_user":{"access_token":42}})") << false << ""
            << noToken;
    }

    void tokenExchangeReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, token);
        QFETCH(QString, error);
        const TokenExchangeReply reply = readTokenExchangeReply(body);
        QCOMPARE(reply.ok, ok);
        QCOMPARE(reply.token, token);
        QCOMPARE(reply.error, error);
    }
};

QTEST_GUILESS_MAIN(TestSlackApi)
#include "tst_slackapi.moc"
