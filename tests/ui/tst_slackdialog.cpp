#include "fakeslackauthorization.h"
#include "logcapture.h"
#include "loopbackclient.h"
#include "modalanswerer.h"
#include "slackfixture.h"
#include "text/untrustedtext.h"
#include "slack/pkcesignin.h"
#include "ui/slackdialog.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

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
        QCOMPARE(messageLabel->textFormat(), Qt::PlainText);
        // The PKCE sign-in's link has no place here.
        QVERIFY(!dialog->findChild<QWidget *>("signInLinkEdit")->isVisible());
        QVERIFY(!dialog->findChild<QWidget *>("copyLinkButton")->isVisible());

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

    // Slack refuses here, so the dialog stays open and Slack's error shows in
    // a box.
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
        QTRY_COMPARE(answerer.messages(), QStringList{"Error: invalid_code"});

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
        QVERIFY(log->contains(QtDebugMsg, "nudora.slack.dialog", "slack dialog found"));
        // The reply is released once handled.
        QTRY_VERIFY(dialog->findChildren<QNetworkReply *>().isEmpty());
    }

    void failedExchange_data()
    {
        QTest::addColumn<FakeSlackServer::Reply>("reply");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("box");
        using Reply = FakeSlackServer::Reply;
        const QString noToken = QStringLiteral("Error: no access token in the reply");
        const QString unusable =
            QStringLiteral("Error: the access token in the reply is not usable");
        const QString noReason = QStringLiteral("Error: Slack refused the code without a reason");
        const QString server; // the test server
        QTest::newRow("refused") << Reply::json(R"({"ok":false,"error":"invalid_code"})") << server
                                 << "Error: invalid_code";
        QTest::newRow("refused with markup and a line break")
            << Reply::json(R"({"ok":false,"error":"<b>bad</b>\r\nInjected: 1"})") << server
            << "Error: <b>bad</b>\nInjected: 1";
        QTest::newRow("refused without error")
            << Reply::json(R"({"ok":false})") << server << noReason;
        QTest::newRow("no ok") << Reply::json(R"({"authed_user":{"access_token":"t"}})") << server
                               << noReason;
        QTest::newRow("HTTP error page")
            << Reply::json("<html>Bad Gateway</html>", 502) << server << "Error: HTTP 502";
        QTest::newRow("no token") << Reply::json(R"({"ok":true})") << server << noToken;
        QTest::newRow("no access_token")
            << Reply::json(R"({"ok":true,"authed_user":{"id":"U1"}})") << server << noToken;
        QTest::newRow("empty access_token")
            << Reply::json(R"({"ok":true,"authed_user":{"access_token":""}})") << server << noToken;
        QTest::newRow("access_token with a line break")
            << Reply::json(
                   R"({"ok":true,"authed_user":{"access_token":"xoxp-1\r\nX-Injected: 1"}})")
            << server << unusable;
        QTest::newRow("access_token with a space")
            << Reply::json(R"({"ok":true,"authed_user":{"access_token":"xoxp 1"}})") << server
            << unusable;
        // Qt's own words follow the colon.
        const QString unreachable = QStringLiteral("Error: could not reach Slack: ");
        QTest::newRow("connection dropped") << Reply::drop() << server << unreachable;
        QTest::newRow("closed mid-reply") << Reply::closeMidReply() << server << unreachable;
        QTest::newRow("connection refused")
            << Reply() << QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort())
            << "Error: could not reach Slack: Connection refused";
        QTest::newRow("host not found")
            << Reply() << "nudora-test.invalid"
            << "Error: could not reach Slack: Host nudora-test.invalid not found";
    }

    // A box says "Error: " and what went wrong (the same line in the debug
    // log, a warning under nudora.slack); once it is closed the dialog is
    // still open with its text; nothing is handed out.
    void failedExchange()
    {
        QFETCH(FakeSlackServer::Reply, reply);
        QFETCH(QString, host);
        QFETCH(QString, box);
        if (!host.isEmpty())
            slack->useHost(host);
        // Every request gets this reply: the network layer may send a request
        // again on a fresh connection when the first one was dropped.
        server().setDefaultReply(reply);
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        submit("some-code");
        QTRY_COMPARE_WITH_TIMEOUT(answerer.count(), 1, 20000);
        const QString shown = answerer.messages().first();
        if (box.endsWith(QLatin1String(": ")))
            QVERIFY2(shown.startsWith(box) && shown.size() > box.size() + 2, qPrintable(shown));
        else
            QCOMPARE(shown, box);
        QVERIFY(log->contains(QtDebugMsg, "nudora.slack.dialog", loggableText(shown)));
        QVERIFY(log->contains(QtWarningMsg, "nudora.slack", QString()));
        // The outside text reaches the log as one line.
        for (const QString &line : log->lines())
            QVERIFY2(!line.contains(QLatin1String("Injected")) || !line.contains('\n'),
                     qPrintable(line));
        QVERIFY(dialog->isVisible());
        QVERIFY(button(QDialogButtonBox::Ok)->isEnabled());
        QCOMPARE(lineEdit()->text(), QStringLiteral("some-code"));
        QVERIFY(message().isEmpty());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(obtained->count(), 0);
        QTRY_VERIFY(dialog->findChildren<QNetworkReply *>().isEmpty());
    }

    // A box without a parent whose text is plain text, so that Slack's
    // error is never read as markup.
    void errorBoxShowsPlainText()
    {
        server().enqueue(
            FakeSlackServer::Reply::json(R"({"ok":false,"error":"<font color=red>x</font>"})"));
        QMessageBox *seen = nullptr;
        bool parentless = false;
        Qt::TextFormat format = Qt::AutoText;
        ModalAnswerer answerer([&](QWidget *modal) {
            seen = qobject_cast<QMessageBox *>(modal);
            if (!seen)
                return;
            parentless = seen->parentWidget() == nullptr;
            format = seen->textFormat();
            seen->reject();
        });
        openDialog();
        submit("some-code");
        QTRY_VERIFY(seen);
        QCOMPARE(answerer.messages(), QStringList{"Error: <font color=red>x</font>"});
        QVERIFY(parentless);
        QCOMPARE(format, Qt::PlainText);
        QVERIFY(dialog->isVisible());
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
        QTRY_COMPARE(answerer.count(), 1);
        QVERIFY2(answerer.messages().first().startsWith(
                     QStringLiteral("Error: could not reach Slack: ")),
                 qPrintable(answerer.messages().first()));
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
        QVERIFY(log->contains(QtDebugMsg, "nudora.slack.dialog", "REJECT"));
        QVERIFY(!log->contains("slack dialog found"));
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

    // After a failed exchange OK works again.
    void okWorksAgainAfterAFailure()
    {
        server().enqueue(FakeSlackServer::Reply::json(R"({"ok":false,"error":"invalid_code"})"));
        server().enqueue(FakeSlackServer::Reply::hang());
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        submit("wrong-code");
        QTRY_COMPARE(answerer.messages(), QStringList{"Error: invalid_code"});
        QVERIFY(button(QDialogButtonBox::Ok)->isEnabled());
        server().setDefaultReply(FakeSlackServer::Reply::json(successReply(token)));
        lineEdit()->clear();
        submit("right-code");
        QTRY_COMPARE(server().requests().size(), 2);
        QCOMPARE(decodeForm(server().requests().last().body).value(2).second,
                 QStringLiteral("right-code"));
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
        QVERIFY(credentials.expiresWithin(43201s));
        QVERIFY(!credentials.expiresWithin(43000s));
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
    // nothing is handed out. A callback without a code sends no exchange.
    void pkceFailures_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("exchangeRefused");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("exchanges");
        using Answer = FakeSlackAuthorization::Answer;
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

    // A callback of another sign-in gets an error page and the dialog keeps
    // waiting; the browser's next, right callback signs in.
    void pkceOtherStateKeepsWaiting()
    {
        slack->useHost(server().host(), testClientId, QString());
        FakeSlackAuthorization authorization(server());
        authorization.answer = FakeSlackAuthorization::Answer::OtherState;
        slack->browser.followRedirects = true;
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        QTRY_COMPARE_WITH_TIMEOUT(slack->browser.pages.size(), 1, 20000);
        QVERIFY(slack->browser.pages.first().contains("does not belong to Nudora's sign-in"));
        QCOMPARE(authorization.exchanges, 0);
        QVERIFY(message().isEmpty());
        QVERIFY(!button(QDialogButtonBox::Ok)->isVisible());
        QVERIFY(dialog->findChild<QLabel *>("instructionsLabel")->text().contains("Waiting"));
        QVERIFY(portAccepts(redirectPort(slack->browser.urls.first())));

        authorization.answer = FakeSlackAuthorization::Answer::Code;
        slack->browser.openUrl(slack->browser.urls.first());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().toInt(), 1);
        QCOMPARE(obtainedToken(), authorization.token);
        QCOMPARE(answerer.count(), 0);
    }

    // The link to Slack's page shows from the start of each sign-in,
    // selectable, and "Copy link" puts it on the clipboard; a browser that
    // does not open leaves the dialog waiting, saying so.
    void pkceShowsTheLink_data()
    {
        QTest::addColumn<bool>("browserOpens");
        QTest::newRow("browser opens") << true;
        QTest::newRow("no browser") << false;
    }

    void pkceShowsTheLink()
    {
        QFETCH(bool, browserOpens);
        slack->useHost(server().host(), testClientId, QString());
        QObject noBrowser;
        if (!browserOpens)
            QDesktopServices::setUrlHandler("https", &noBrowser, "noSuchSlot");
        openDialog();
        QDesktopServices::setUrlHandler("https", &slack->browser, "openUrl");
        auto *link = dialog->findChild<QLineEdit *>("signInLinkEdit");
        auto *copy = dialog->findChild<QPushButton *>("copyLinkButton");
        QVERIFY(link && copy);
        QVERIFY(link->isVisible() && copy->isVisible());
        QVERIFY(link->isReadOnly());
        QCOMPARE(copy->text(), QStringLiteral("Copy link"));
        const QUrl page(link->text(), QUrl::StrictMode);
        QCOMPARE(page.path(), QStringLiteral("/oauth/v2/authorize"));
        const quint16 port = redirectPort(page);
        QVERIFY(portAccepts(port));
        if (browserOpens) {
            QCOMPARE(slack->browser.urls, QList<QUrl>{page});
            QVERIFY(message().isEmpty());
        } else {
            QVERIFY(slack->browser.urls.isEmpty());
            QVERIFY2(message().contains("could not open your browser"), qPrintable(message()));
        }
        link->selectAll();
        QCOMPARE(link->selectedText(), page.toString(QUrl::FullyEncoded));
        QGuiApplication::clipboard()->clear();
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), page.toString(QUrl::FullyEncoded));
        QVERIFY(dialog->isVisible());

        // A sign-in that ends hides the link; "Try again" shows a new one.
        LoopbackClient denied(
            port, LoopbackClient::get("/callback?error=access_denied&state=" +
                                          QUrlQuery(page).queryItemValue("state").toLatin1(),
                                      port));
        QTRY_VERIFY(!message().isEmpty() && button(QDialogButtonBox::Ok)->isVisible());
        QVERIFY(!link->isVisible() && !copy->isVisible());
        button(QDialogButtonBox::Ok)->click();
        QVERIFY(link->isVisible());
        QVERIFY(link->text() != page.toString(QUrl::FullyEncoded));
        QCOMPARE(redirectPort(QUrl(link->text())),
                 quint16(dialog->findChild<PkceSignIn *>()->port()));
    }

    // Slack's error in the callback is markup and line breaks from outside:
    // shown as plain text, logged escaped.
    void pkceCallbackErrorIsPlainText()
    {
        slack->useHost(server().host(), testClientId, QString());
        openDialog();
        const QUrl page = slack->browser.urls.first();
        const quint16 port = redirectPort(page);
        LoopbackClient callback(
            port, LoopbackClient::get("/callback?error=%3Cb%3Ex%3C%2Fb%3E%3Cfont%20color%3Dred%3E"
                                      "y%0D%0AInjected&state=" +
                                          QUrlQuery(page).queryItemValue("state").toLatin1(),
                                      port));
        QTRY_VERIFY(!message().isEmpty());
        auto *label = dialog->findChild<QLabel *>("messageLabel");
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY2(message().contains("(<b>x</b><font color=red>y\nInjected)"),
                 qPrintable(message()));
        QVERIFY(
            log->contains(QtWarningMsg, "nudora.slack", "<b>x</b><font color=red>y\\r\\nInjected"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(obtained->count(), 0);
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
        QVERIFY(log->contains(QtDebugMsg, "nudora.slack.dialog", "REJECT"));
        QVERIFY(!portAccepts(port));
        QCOMPARE(obtained->count(), 0);
    }
};

QTEST_MAIN(TestSlackDialog)
#include "tst_slackdialog.moc"
