#include "logcapture.h"
#include "modalanswerer.h"
#include "settingsfolder.h"
#include "slackfixture.h"
#include "status/settingsstore.h"
#include "ui/slackdialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

const quint64 cipherKey = 0x0123456789ABCDEFULL;
// The tokens that Slack hands out in these tests; none may ever be logged.
const QString token = QStringLiteral("xoxp-1111-2222-secret-token");
const QString secondToken = QStringLiteral("xoxp-3333-4444-other-token");
const QString previousStoredText = QStringLiteral("previously-stored-text");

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
    std::unique_ptr<SettingsFolder> folder;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<SlackDialog> dialog;

    FakeSlackServer &server() const { return slack->server(); }

    void openDialog()
    {
        dialog.reset(new SlackDialog(*settings));
        dialog->show();
    }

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

    // The token value in a fresh read of settings.ini.
    QString storedText() const
    {
        QSettings file(settings->fileName(), QSettings::IniFormat);
        return file.value("token").toString();
    }

    QString decipher(const QString &text) const { return slack->decipher(text); }

private slots:
    void initTestCase()
    {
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
        folder = std::make_unique<SettingsFolder>();
        QVERIFY(folder->isValid());
        settings.reset(new SettingsStore(folder->filePath()));
    }

    void cleanup()
    {
        dialog.reset();
        settings.reset();
        folder.reset();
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

        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(!flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    }

    void opensAuthorizationPageWhenBuilt()
    {
        SlackDialog built(*settings);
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

    void successStoresTokenAndAccepts()
    {
        settings->setValue("token", previousStoredText);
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
        QVERIFY(log->contains("slack dialog found"));

        const QString stored = storedText();
        QVERIFY(!stored.isEmpty());
        QVERIFY(stored != previousStoredText);
        QCOMPARE(decipher(stored), token);
        QFile file(settings->fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(token.toUtf8()));
        // The reply is released once handled.
        QTRY_VERIFY(dialog->findChildren<QNetworkReply *>().isEmpty());
    }

    // A token that cannot be stored: the settings error box, the dialog open
    // and nothing stored. The next OK stores the token received, without a
    // second exchange (the code is used up), and accepts.
    void storeFailureKeepsTheDialogOpen()
    {
        const QString blocked = folder->path() + QStringLiteral("/blocked");
        settings.reset(new SettingsStore(blocked + QStringLiteral("/settings.ini")));
        QFile plainFile(blocked);
        QVERIFY(plainFile.open(QIODevice::WriteOnly));
        plainFile.close();
        server().enqueue(FakeSlackServer::Reply::json(successReply(token)));
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        submit("the-code");
        QTRY_COMPARE(answerer.messages(), QStringList{"Access Error"});
        QVERIFY(dialog->isVisible());
        QCOMPARE(finished.count(), 0);
        QVERIFY(!settings->hasToken());

        QVERIFY(QFile::remove(blocked));
        QVERIFY(QDir().mkpath(blocked));
        button(QDialogButtonBox::Ok)->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), 1);
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(server().requests().size(), 1);
        QCOMPARE(decipher(storedText()), token);
        QVERIFY(QDir(blocked).removeRecursively());
    }

    void failedExchange_data()
    {
        QTest::addColumn<FakeSlackServer::Reply>("reply");
        QTest::addColumn<QString>("message");
        using Reply = FakeSlackServer::Reply;
        QTest::newRow("refused") << Reply::json(R"({"ok":false,"error":"invalid_code"})")
                                 << "Error: invalid_code";
        QTest::newRow("refused without error") << Reply::json(R"({"ok":false})") << "Error: ";
        QTest::newRow("no ok") << Reply::json(R"({"authed_user":{"access_token":"t"}})")
                               << "Error: ";
        QTest::newRow("HTTP error page")
            << Reply::json("<html>Bad Gateway</html>", 502) << "Error: ";
        QTest::newRow("no token") << Reply::json(R"({"ok":true})")
                                  << "Error: no access token in the reply";
        QTest::newRow("no access_token") << Reply::json(R"({"ok":true,"authed_user":{"id":"U1"}})")
                                         << "Error: no access token in the reply";
        QTest::newRow("empty access_token")
            << Reply::json(R"({"ok":true,"authed_user":{"access_token":""}})")
            << "Error: no access token in the reply";
        QTest::newRow("access_token with a line break")
            << Reply::json(
                   R"({"ok":true,"authed_user":{"access_token":"xoxp-1\r\nX-Injected: 1"}})")
            << "Error: the access token in the reply is not usable";
        QTest::newRow("access_token with a space")
            << Reply::json(R"({"ok":true,"authed_user":{"access_token":"xoxp 1"}})")
            << "Error: the access token in the reply is not usable";
        QTest::newRow("connection dropped") << Reply::drop() << "Error: ";
        QTest::newRow("closed mid-reply") << Reply::closeMidReply() << "Error: ";
    }

    // The dialog stays open with its text, and the stored token is kept.
    void failedExchange()
    {
        QFETCH(FakeSlackServer::Reply, reply);
        QFETCH(QString, message);
        settings->setValue("token", previousStoredText);
        // Every request gets this reply: the network layer may send a request
        // again on a fresh connection when the first one was dropped.
        server().setDefaultReply(reply);
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        submit("some-code");
        QTRY_COMPARE(answerer.messages(), QStringList{message});
        QVERIFY(!server().requests().isEmpty());
        QVERIFY(log->lines().contains(message));
        QVERIFY(dialog->isVisible());
        QCOMPARE(lineEdit()->text(), QStringLiteral("some-code"));
        QCOMPARE(finished.count(), 0);
        QCOMPARE(storedText(), previousStoredText);
        QTRY_VERIFY(dialog->findChildren<QNetworkReply *>().isEmpty());
    }

    void refusedConnection()
    {
        slack->useHost(QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()));
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        submit("some-code");
        QTRY_COMPARE(answerer.messages(), QStringList{"Error: "});
        QVERIFY(dialog->isVisible());
        QCOMPARE(finished.count(), 0);
        QVERIFY(storedText().isEmpty());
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
        QTRY_COMPARE(answerer.messages(), QStringList{"Error: "});
        QVERIFY(untrusted.connectionCount() >= 1);
        QVERIFY(untrusted.requests().isEmpty());
        QCOMPARE(finished.count(), 0);
        QVERIFY(storedText().isEmpty());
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
        QVERIFY(log->lines().contains("REJECT"));
        QVERIFY(dialog->findChildren<QNetworkAccessManager *>().isEmpty());
        QVERIFY(!QFile::exists(settings->fileName()));
    }

    // A second OK while the exchange is in flight starts no other: one
    // request, one outcome, no error box over a connected window.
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
        QCOMPARE(decipher(storedText()), secondToken);
        QTRY_VERIFY(dialog->findChildren<QNetworkReply *>().isEmpty());
    }

    // After a failed exchange OK works again.
    void okWorksAgainAfterAFailure()
    {
        server().enqueue(FakeSlackServer::Reply::json(R"({"ok":false,"error":"invalid_code"})"));
        server().enqueue(FakeSlackServer::Reply::json(successReply(token)));
        ModalAnswerer answerer;
        openDialog();
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        submit("wrong-code");
        QTRY_COMPARE(answerer.messages(), QStringList{"Error: invalid_code"});
        QVERIFY(button(QDialogButtonBox::Ok)->isEnabled());
        submit("right-code");
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(decipher(storedText()), token);
        QCOMPARE(server().requests().size(), 2);
    }

    void closingWhileExchangingStoresNothing_data()
    {
        QTest::addColumn<bool>("received");
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel before Slack has it") << false << false;
        QTest::newRow("cancel while Slack holds it") << true << false;
        QTest::newRow("escape while Slack holds it") << true << true;
    }

    // Slack's success, at once or held back until the dialog has closed,
    // stores nothing once the dialog is closed.
    void closingWhileExchangingStoresNothing()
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
        QVERIFY(!settings->hasToken());
        QVERIFY(server().requests().size() <= 1);
        QTRY_VERIFY(dialog->findChildren<QNetworkReply *>().isEmpty());
    }
};

QTEST_MAIN(TestSlackDialog)
#include "tst_slackdialog.moc"
