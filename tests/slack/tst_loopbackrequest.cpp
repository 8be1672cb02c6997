#include "slack/loopbackrequest.h"

#include <QtTest>

// The request line of what a browser sends to the sign-in's loopback
// redirect, read into its path and the code, state and error parameters.
class TestLoopbackRequest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("error");
        const QByteArray end = " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        QTest::newRow("callback") << "GET /callback?code=abc&state=s" + end << true
                                  << QByteArray("/callback") << "abc"
                                  << "s" << QString();
        QTest::newRow("percent-encoded code") << "GET /callback?code=ab%2Fcd%3D&state=s" + end
                                              << true << QByteArray("/callback") << "ab/cd="
                                              << "s" << QString();
        QTest::newRow("plus and UTF-8")
            << "GET /callback?code=a+b%C3%BC&state=%73" + end << true << QByteArray("/callback")
            << QString::fromUtf8("a bü") << "s" << QString();
        QTest::newRow("no state") << "GET /callback?code=abc" + end << true
                                  << QByteArray("/callback") << "abc" << QString() << QString();
        QTest::newRow("empty state and a bare name")
            << "GET /callback?state=&code" + end << true << QByteArray("/callback") << QString()
            << QString() << QString();
        QTest::newRow("the first of each name counts")
            << "GET /callback?state=s&code=1&state=t&code=2" + end << true
            << QByteArray("/callback") << "1"
            << "s" << QString();
        QTest::newRow("encoded name") << "GET /callback?%73tate=s" + end << true
                                      << QByteArray("/callback") << QString() << "s" << QString();
        QTest::newRow("error with markup and a line break")
            << "GET /callback?error=%3Cb%3Ex%3C%2Fb%3E%0D%0Ay&state=s" + end << true
            << QByteArray("/callback") << QString() << "s"
            << "<b>x</b>\r\ny";
        QTest::newRow("other path")
            << "GET /favicon.ico" + end << true << QByteArray("/favicon.ico") << QString()
            << QString() << QString();
        QTest::newRow("HTTP/1.0, bare line end")
            << QByteArray("GET /callback?code=c HTTP/1.0\n\n") << true << QByteArray("/callback")
            << "c" << QString() << QString();
        const QByteArray none;
        QTest::newRow("POST") << "POST /callback?code=c" + end << false << none << QString()
                              << QString() << QString();
        QTest::newRow("absolute URL") << "GET http://127.0.0.1/callback?code=c" + end << false
                                      << none << QString() << QString() << QString();
        QTest::newRow("double slash") << "GET //evil/callback?code=c" + end << false << none
                                      << QString() << QString() << QString();
        QTest::newRow("HTTP/2") << QByteArray("GET /callback?code=c HTTP/2\r\n\r\n") << false
                                << none << QString() << QString() << QString();
        QTest::newRow("control byte in the target")
            << QByteArray("GET /callback?code=a\x01 HTTP/1.1\r\n\r\n") << false << none << QString()
            << QString() << QString();
        QTest::newRow("empty") << QByteArray() << false << none << QString() << QString()
                               << QString();
    }

    void parse()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, valid);
        QFETCH(QByteArray, path);
        QFETCH(QString, code);
        QFETCH(QString, state);
        QFETCH(QString, error);
        const LoopbackRequest request = parseLoopbackRequest(head);
        QCOMPARE(request.valid, valid);
        QCOMPARE(request.path, path);
        QCOMPARE(request.code, code);
        QCOMPARE(request.state, state);
        QCOMPARE(request.error, error);
    }
};

QTEST_GUILESS_MAIN(TestLoopbackRequest)
#include "tst_loopbackrequest.moc"
