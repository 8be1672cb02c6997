#include "fakeslackauthorization.h"
#include "logcapture.h"
#include "modalanswerer.h"
#include "slackfixture.h"
#include "ui/slackdialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

const quint64 cipherKey = 0x0123456789ABCDEFULL;
// The tokens that Slack hands out in these tests; none may ever be logged.
const QString token = QStringLiteral("xoxp-1111-2222-secret-token");
const QString secondToken = QStringLiteral("xoxp-3333-4444-other-token");

// A connection to the loopback port succeeds: something listens there.
bool portAccepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(5000);
}

quint16 redirectPort(const QUrl &authorizationPage)
{
    const QUrl redirect(QUrlQuery(authorizationPage)
                            .queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    return quint16(redirect.port());
}

QByteArray successReply(const QString &accessToken)
{
    return QByteArray(R"({"ok":true,"authed_user":{"id":"U1","access_token":")") +
           accessToken.toUtf8() + R"("},"team":{"id":"T1"}})";
}

} // namespace

class TestSlackDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<SlackFixture> slack;
    std::unique_ptr<SlackDialog> dialog;
    std::unique_ptr<QSignalSpy> obtained;

    FakeSlackServer &server() const { return slack->server(); }

    void openDialog()
    {
        dialog.reset(new SlackDialog);
        obtained = std::make_unique<QSignalSpy>(dialog.get(), &SlackDialog::credentialsObtained);
        dialog->show();
    }

    // The token handed out, if any.
    QString obtainedToken() const
    {
        return obtained->isEmpty() ? QString()
                                   : obtained->first().first().value<SlackCredentials>().token;
    }

    QString message() const { return dialog->findChild<QLabel *>("messageLabel")->text(); }

    QLineEdit *lineEdit() const { return dialog->findChild<QLineEdit *>("tokenLineEdit"); }
    QPushButton *button(QDialogButtonBox::StandardButton which) const
    {
        return dialog->findChild<QDialogButtonBox *>("buttonBox")->button(which);
    }
    void submit(const QString &code)
    {
        lineEdit()->setText(code);
        button(QDialogButtonBox::Ok)->click();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<SlackCredentials>();
        slack = std::make_unique<SlackFixture>(cipherKey);
        QVERIFY(slack->isValid());
    }

    void init()
    {
        // A fresh capture for each test; QtTest's own handler is installed by
        // then, and the capture forwards to it.
        log.reset();
        log.reset(new LogCapture);
        slack->reset();
    }

    void cleanup()
    {
        obtained.reset();
        dialog.reset();
    }

    void cleanupTestCase()
    {
        log.reset();
        QVERIFY(!LogCapture::allLines().isEmpty());
        const QStringList leaks = LogCapture::allLinesContainingAny({token, secondToken});
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    void form()
    {
        openDialog();
        QCOMPARE(dialog->objectName(), QStringLiteral("SlackDialog"));
        QCOMPARE(dialog->size(), QSize(400, 218));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Dialog"));

        auto *buttonBox = dialog->findChild<QDialogButtonBox *>("buttonBox");
        auto *label = dialog->findChild<QLabel *>("instructionsLabel");
        QVERIFY(buttonBox && label && lineEdit());
        QCOMPARE(buttonBox->parentWidget(), dialog.get());
        QCOMPARE(buttonBox->geometry(), QRect(30, 170, 341, 32));
        QCOMPARE(buttonBox->orientation(), Qt::Horizontal);
        QCOMPARE(buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // Taller than first drawn (27, 25, 341, 91), so that the wrapped text
        // shows whole; it still ends above the line edit.
        QCOMPARE(label->geometry(), QRect(27, 21, 341, 96));
        QVERIFY(label->wordWrap());
        QCOMPARE(label->text(),
                 QStringLiteral("You should be redirected to log in to your Slack account in your "
                                "browser. Once logged in, please select \"Allow\" to allow our app "
                                "to communicate with your Slack account. Once you are redirected "
                                "to your token page, copy the token and paste it below, then "
                                "click \"OK\"."));
        QCOMPARE(lineEdit()->geometry(), QRect(30, 120, 331, 21));
        QVERIFY(lineEdit()->text().isEmpty());
        QCOMPARE(lineEdit()->placeholderText(), QStringLiteral("Your Token"));
        // Failures are shown here, below the line edit.
        auto *messageLabel = dialog->findChild<QLabel *>("messageLabel");
        QVERIFY(messageLabel && messageLabel->text().isEmpty() && messageLabel->wordWrap());
        QVERIFY(messageLabel->geometry().top() > lineEdit()->geometry().bottom());
        QVERIFY(messageLabel->geometry().bottom() < buttonBox->geometry().top());

        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(!flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    }

    void opensAuthorizationPageWhenBuilt()
    {
        SlackDialog built;
        QVERIFY(!built.usesPkce());
        QCOMPARE(slack->browser.urls.size(), 1);
        const QString expected =
            "https://" + server().host() +
            "/oauth/v2/authorize?user_scope=users.profile:write&client_id=" + testClientId;
        QCOMPARE(slack->browser.urls.first().toString(QUrl::FullyEncoded), expected);
        QVERIFY(!built.isVisible());
    }

    void emptyCodeSendsNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces and line ends only") << " \t\r\n ";
    }

    void emptyCodeSendsNothing()
    {
        QFETCH(QString, text);
        openDialog();
        lineEdit()->setText(text);
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        button(QDialogButtonBox::Ok)->click();
        QTest::keyClick(lineEdit(), Qt::Key_Return);
        QVERIFY(dialog->findChildren<QNetworkAccessManager *>().isEmpty());
        QTest::qWait(100);
        QVERIFY(server().requests().isEmpty());
        QVERIFY(dialog->isVisible());
        QCOMPARE(finished.count(), 0);
    }

    void exchangeRequest_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("sent");
        QTest::newRow("plain code") << testClientId << testClientSecret << "1234.5678.abcdef"
                                    << "1234.5678.abcdef";
        QTest::newRow("pasted with a line end")
            << testClientId << testClientSecret << "  1234.5678.abcdef\r\n"
            << "1234.5678.abcdef";
        QTest::newRow("reserved characters")
            << testClientId << testClientSecret << QString::fromUtf8(" a+b c&d=e%25f#g\"'ü😀 ")
            << QString::fromUtf8("a+b c&d=e%25f#g\"'ü😀");
        QTest::newRow("reserved credentials") << "12+34 5%2B&x=y"
                                              << "s&e=c#r+et%"
                                              << "code"
                                              << "code";
    }

    // Slack refuses here, so the dialog stays open and shows Slack's error.
    void exchangeRequest()
    {
        QFETCH(QString, id);
        QFETCH(QString, secret);
        QFETCH(QString, code);
        QFETCH(QString, sent);
        slack->useHost(server().host(), id, secret);
        server().enqueue(FakeSlackServer::Reply::json(R"({"ok":false,"error":"invalid_code"})"));
        ModalAnswerer answerer;
        openDialog();
        submit(code);
        QTRY_COMPARE(message(), QStringLiteral("Slack refused the sign-in: invalid_code."));
        QCOMPARE(answerer.count(), 0);

        QCOMPARE(server().requests().size(), 1);
        const FakeSlackServer::Request &request = server().requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/api/oauth.v2.access"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(!request.hasHeader("Authorization"));
        const FormFieldList expected = {
            {"client_id", id}, {"client_secret", secret}, {"code", sent}};
        QCOMPARE(decodeForm(request.body), expected);
        QCOMPARE(lineEdit()->text(), code);
    }

    void successHandsOutTokenAndAccepts()
    {
        server().enqueue(FakeSlackServer::Reply::json(successReply(token)));
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        submit("the-code");
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), 1);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(answerer.count(), 0);
        QCOMPARE(obtained->count(), 1);
        QCOMPARE(obtainedToken(), token);
        // The reply is released once handled.
        QTRY_VERIFY(dialog->findChildren<QNetworkReply *>().isEmpty());
    }

    void failedExchange_data()
    {
        QTest::addColumn<FakeSlackServer::Reply>("reply");
        QTest::addColumn<QString>("message");
        using Reply = FakeSlackServer::Reply;
        const QString noToken =
            QStringLiteral("Slack refused the sign-in: no access token in the reply.");
        const QString unusable = QStringLiteral(
            "Slack refused the sign-in: the access token in the reply is not usable.");
        const QString noReason =
            QStringLiteral("Slack did not give Nudora a token. Please try again.");
        QTest::newRow("refused") << Reply::json(R"({"ok":false,"error":"invalid_code"})")
                                 << "Slack refused the sign-in: invalid_code.";
        QTest::newRow("refused without error") << Reply::json(R"({"ok":false})") << noReason;
        QTest::newRow("no ok") << Reply::json(R"({"authed_user":{"access_token":"t"}})")
                               << noReason;
        QTest::newRow("HTTP error page") << Reply::json("<html>Bad Gateway</html>", 502)
                                         << "Slack refused the sign-in: HTTP 502.";
        QTest::newRow("no token") << Reply::json(R"({"ok":true})") << noToken;
        QTest::newRow("no access_token")
            << Reply::json(R"({"ok":true,"authed_user":{"id":"U1"}})") << noToken;
        QTest::newRow("empty access_token")
            << Reply::json(R"({"ok":true,"authed_user":{"access_token":""}})") << noToken;
        QTest::newRow("access_token with a line break")
            << Reply::json(
                   R"({"ok":true,"authed_user":{"access_token":"xoxp-1\r\nX-Injected: 1"}})")
            << unusable;
        QTest::newRow("access_token with a space")
            << Reply::json(R"({"ok":true,"authed_user":{"access_token":"xoxp 1"}})") << unusable;
        // Qt's own words follow the colon.
        QTest::newRow("connection dropped") << Reply::drop() << "Could not reach Slack: ";
        QTest::newRow("closed mid-reply") << Reply::closeMidReply() << "Could not reach Slack: ";
    }

    // The dialog stays open with its text and shows what went wrong, in the
    // dialog and without a box; nothing is handed out.
    void failedExchange()
    {
        QFETCH(FakeSlackServer::Reply, reply);
        QFETCH(QString, message);
        // Every request gets this reply: the network layer may send a request
        // again on a fresh connection when the first one was dropped.
        server().setDefaultReply(reply);
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        submit("some-code");
        QTRY_VERIFY_WITH_TIMEOUT(!this->message().isEmpty(), 20000);
        if (message.endsWith(QLatin1String(": "))) {
            // Qt's message after the prefix, as a sentence.
            QVERIFY2(this->message().startsWith(message) &&
                         this->message().size() > message.size() + 2 &&
                         this->message().endsWith('.'),
                     qPrintable(this->message()));
        } else {
            QCOMPARE(this->message(), message);
        }
        // The whole message shows, above the buttons.
        auto *label = dialog->findChild<QLabel *>("messageLabel");
        QVERIFY(label->heightForWidth(label->width()) <= label->height());
        QVERIFY(label->geometry().bottom() <
                dialog->findChild<QDialogButtonBox *>("buttonBox")->geometry().top());
        QVERIFY(dialog->rect().contains(
            dialog->findChild<QDialogButtonBox *>("buttonBox")->geometry()));
        QCOMPARE(answerer.count(), 0);
        QVERIFY(!server().requests().isEmpty());
        QVERIFY(dialog->isVisible());
        QCOMPARE(lineEdit()->text(), QStringLiteral("some-code"));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(obtained->count(), 0);
        QTRY_VERIFY(dialog->findChildren<QNetworkReply *>().isEmpty());
    }

    void refusedConnection()
    {
        slack->useHost(QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()));
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        submit("some-code");
        QTRY_COMPARE(message(), QStringLiteral("Could not reach Slack: Connection refused."));
        QCOMPARE(answerer.count(), 0);
        QVERIFY(dialog->isVisible());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(obtained->count(), 0);
    }

    // A server whose certificate is not trusted never sees the request (nor
    // the client secret and code in it).
    void untrustedServerGetsNothing()
    {
        FakeSlackServer untrusted(SlackFixture::tlsDirectory() + "untrusted.pem",
                                  SlackFixture::tlsDirectory() + "untrusted.key");
        QVERIFY(untrusted.start());
        untrusted.enqueue(FakeSlackServer::Reply::json(successReply(token)));
        slack->useHost(untrusted.host());
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        submit("some-code");
        QTRY_VERIFY(message().startsWith(QStringLiteral("Could not reach Slack: ")));
        QCOMPARE(answerer.count(), 0);
        QVERIFY(untrusted.connectionCount() >= 1);
        QVERIFY(untrusted.requests().isEmpty());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(obtained->count(), 0);
    }

    void closeWithoutToken_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel") << false;
        QTest::newRow("escape") << true;
    }

    void closeWithoutToken()
    {
        QFETCH(bool, escape);
        openDialog();
        lineEdit()->setText("typed but not sent");
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        if (escape)
            QTest::keyClick(lineEdit(), Qt::Key_Escape);
        else
            button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), 0);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(!dialog->isVisible());
        QVERIFY(dialog->findChildren<QNetworkAccessManager *>().isEmpty());
        QCOMPARE(obtained->count(), 0);
    }

    // A second OK while the exchange is in flight starts no other: one
    // request, one outcome, no error over a connected window.
    void secondClickWhileExchangingIsIgnored()
    {
        server().enqueue(FakeSlackServer::Reply::json(successReply(secondToken)));
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        submit("same-code");
        QVERIFY(!button(QDialogButtonBox::Ok)->isEnabled());
        button(QDialogButtonBox::Ok)->click();
        QTest::keyClick(lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), 1);
        QTest::qWait(100);
        QCOMPARE(server().requests().size(), 1);
        QCOMPARE(answerer.count(), 0);
        QCOMPARE(obtained->count(), 1);
        QCOMPARE(obtainedToken(), secondToken);
        QTRY_VERIFY(dialog->findChildren<QNetworkReply *>().isEmpty());
    }

    // After a failed exchange OK works again, and the failure's line clears.
    void okWorksAgainAfterAFailure()
    {
        server().enqueue(FakeSlackServer::Reply::json(R"({"ok":false,"error":"invalid_code"})"));
        server().enqueue(FakeSlackServer::Reply::hang());
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        submit("wrong-code");
        QTRY_COMPARE(message(), QStringLiteral("Slack refused the sign-in: invalid_code."));
        QVERIFY(button(QDialogButtonBox::Ok)->isEnabled());
        server().setDefaultReply(FakeSlackServer::Reply::json(successReply(token)));
        submit("right-code");
        QVERIFY(message().isEmpty());
        QTRY_COMPARE(server().requests().size(), 2);
        server().answerHeld();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(obtainedToken(), token);
    }

    void closingWhileExchangingHandsOutNothing_data()
    {
        QTest::addColumn<bool>("received");
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel before Slack has it") << false << false;
        QTest::newRow("cancel while Slack holds it") << true << false;
        QTest::newRow("escape while Slack holds it") << true << true;
    }

    // Slack's success, at once or held back until the dialog has closed,
    // hands out nothing once the dialog is closed.
    void closingWhileExchangingHandsOutNothing()
    {
        QFETCH(bool, received);
        QFETCH(bool, escape);
        server().setDefaultReply(FakeSlackServer::Reply::json(successReply(token)));
        if (received)
            server().enqueue(FakeSlackServer::Reply::hang());
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        submit("the-code");
        if (received)
            QTRY_COMPARE(server().requests().size(), 1);
        if (escape)
            QTest::keyClick(lineEdit(), Qt::Key_Escape);
        else
            button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), 0);
        server().answerHeld();
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(answerer.count(), 0);
        QCOMPARE(obtained->count(), 0);
        QVERIFY(server().requests().size() <= 1);
        QTRY_VERIFY(dialog->findChildren<QNetworkReply *>().isEmpty());
    }

    // Without a client secret: PKCE with a loopback redirect, played end to
    // end by the test server and the stand-in browser.

    // The authorisation page gets a fresh state and challenge; the callback
    // answers the browser; the exchange carries exactly the PKCE fields; the
    // rotating credentials are handed out and the dialog accepts.
    void pkceSignIn()
    {
        slack->useHost(server().host(), testClientId, QString());
        FakeSlackAuthorization authorization(server());
        slack->browser.followRedirects = true;
        ModalAnswerer answerer;
        openDialog();
        QVERIFY(dialog->usesPkce());
        QVERIFY(!lineEdit()->isVisible());
        QVERIFY(!button(QDialogButtonBox::Ok)->isVisible());
        QVERIFY(dialog->findChild<QLabel *>("instructionsLabel")->text().contains("Waiting"));
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().toInt(), 1);
        QCOMPARE(answerer.count(), 0);

        QCOMPARE(slack->browser.urls.size(), 1);
        const QUrl page = slack->browser.urls.first();
        QCOMPARE(page.scheme(), QStringLiteral("https"));
        QCOMPARE(page.path(), QStringLiteral("/oauth/v2/authorize"));
        const QUrlQuery query(page);
        QCOMPARE(query.queryItemValue("user_scope", QUrl::FullyDecoded),
                 QStringLiteral("users.profile:write"));
        QCOMPARE(query.queryItemValue("client_id", QUrl::FullyDecoded), testClientId);
        const quint16 port = redirectPort(page);
        QVERIFY(port > 0);
        QCOMPARE(query.queryItemValue("redirect_uri", QUrl::FullyDecoded),
                 QStringLiteral("http://127.0.0.1:%1/callback").arg(port));
        const QRegularExpression unreserved(QStringLiteral("^[A-Za-z0-9._~-]+$"));
        const QString state = query.queryItemValue("state", QUrl::FullyDecoded);
        QVERIFY(state.size() >= 16 && unreserved.match(state).hasMatch());
        QCOMPARE(query.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
        QCOMPARE(query.queryItemValue("code_challenge").size(), 43);

        QCOMPARE(authorization.exchanges, 1);
        QCOMPARE(authorization.tokensGiven, 1);
        const FakeSlackServer::Request &exchange = server().requests().last();
        QStringList names;
        for (const auto &field : decodeForm(exchange.body))
            names.append(field.first);
        QCOMPARE(names,
                 QStringList({"client_id", "code", "code_verifier", "redirect_uri", "grant_type"}));
        const QString verifier = decodeForm(exchange.body).at(2).second;
        QVERIFY(verifier.size() >= 43 && verifier.size() <= 128);
        QVERIFY(unreserved.match(verifier).hasMatch());

        QCOMPARE(obtained->count(), 1);
        const auto credentials = obtained->first().first().value<SlackCredentials>();
        QCOMPARE(credentials.token, authorization.token);
        QCOMPARE(credentials.refreshToken, authorization.refreshToken);
        QVERIFY(credentials.expiresWithin(43201 * 1000LL));
        QVERIFY(!credentials.expiresWithin(43000 * 1000LL));
        QTRY_COMPARE(slack->browser.pages.size(), 1);
        QVERIFY(
            slack->browser.pages.first().contains("You can close this tab and return to Nudora"));
        // One callback closes the port.
        QVERIFY(!portAccepts(port));

        // Another sign-in draws a new state and verifier.
        slack->browser.urls.clear();
        openDialog();
        QTRY_COMPARE_WITH_TIMEOUT(obtained->count(), 1, 20000);
        const QUrlQuery second(slack->browser.urls.first());
        QVERIFY(second.queryItemValue("state") != query.queryItemValue("state"));
        QVERIFY(second.queryItemValue("code_challenge") != query.queryItemValue("code_challenge"));
    }

    // Each failure shows in the dialog, which stays open with "Try again";
    // nothing is handed out. A callback of another sign-in or one without a
    // code sends no exchange.
    void pkceFailures_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("exchangeRefused");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("exchanges");
        using Answer = FakeSlackAuthorization::Answer;
        QTest::newRow("other state")
            << int(Answer::OtherState) << false << "did not belong to this sign-in" << 0;
        QTest::newRow("access_denied") << int(Answer::Denied) << false << "access_denied" << 0;
        QTest::newRow("invalid_code") << int(Answer::Code) << true << "invalid_code" << 1;
    }

    void pkceFailures()
    {
        QFETCH(int, answer);
        QFETCH(bool, exchangeRefused);
        QFETCH(QString, shown);
        QFETCH(int, exchanges);
        slack->useHost(server().host(), testClientId, QString());
        FakeSlackAuthorization authorization(server());
        authorization.answer = FakeSlackAuthorization::Answer(answer);
        if (exchangeRefused)
            authorization.refuseExchangeWith = QStringLiteral("invalid_code");
        slack->browser.followRedirects = true;
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QTRY_VERIFY_WITH_TIMEOUT(!message().isEmpty(), 20000);
        QVERIFY2(message().contains(shown), qPrintable(message()));
        QTRY_COMPARE(slack->browser.pages.size(), 1);
        QVERIFY(!slack->browser.pages.first().isEmpty());
        QCOMPARE(authorization.exchanges, exchanges);
        QCOMPARE(authorization.tokensGiven, 0);
        QCOMPARE(obtained->count(), 0);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(answerer.count(), 0);
        QVERIFY(dialog->isVisible());
        QVERIFY(button(QDialogButtonBox::Ok)->isVisible());
        QVERIFY(!portAccepts(redirectPort(slack->browser.urls.first())));
    }

    // Cancel while waiting for the browser closes the port at once.
    void pkceCancelClosesThePort()
    {
        slack->useHost(server().host(), testClientId, QString());
        openDialog();
        QCOMPARE(slack->browser.urls.size(), 1);
        const quint16 port = redirectPort(slack->browser.urls.first());
        QVERIFY(portAccepts(port));
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), 0);
        QVERIFY(!portAccepts(port));
        QCOMPARE(obtained->count(), 0);
    }
};

QTEST_MAIN(TestSlackDialog)
#include "tst_slackdialog.moc"
