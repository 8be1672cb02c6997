#include "logcapture.h"
#include "modalanswerer.h"
#include "slackfixture.h"
#include "status/settingsstore.h"
#include "status/status.h"
#include "ui/mainwindow.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QtTest>

#include <memory>

namespace {

const quint64 cipherKey = 0x0F1E2D3C4B5A6978ULL;
// The tokens of these tests; none may ever be logged.
const QString token = QStringLiteral("xoxp-5555-6666-window-token");
const QString dialogToken = QStringLiteral("xoxp-7777-8888-dialog-token");
const QString reconnectMessage = QStringLiteral(
    "Unable to send status to Slack. Please reconnect your Slack Account by going to menu "
    "option: Customize > Reconfigure Slack.");
const QString rateLimitText = QStringLiteral("Rate limit exceeded. One moment.");
const QString redStyle = QStringLiteral("QLabel { color : red; }");

// Records the replies of the window's Slack manager as they finish, and lets
// a test wait until each has been handled and released.
class ReplyWatch : public QObject
{
public:
    explicit ReplyWatch(QNetworkAccessManager *manager)
    {
        connect(manager, &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
            replies.append(reply);
            errors.append(reply->error());
        });
    }

    bool allReleased() const
    {
        for (const QPointer<QNetworkReply> &reply : replies) {
            if (reply)
                return false;
        }
        return true;
    }

    QList<QPointer<QNetworkReply>> replies;
    QList<QNetworkReply::NetworkError> errors;
};

} // namespace

class TestMainWindowSlack : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<SlackFixture> slack;
    std::unique_ptr<WindowFixture> fixture;
    // Watches the replies of the window's manager, and dies with it.
    QPointer<ReplyWatch> replyWatch;

    FakeSlackServer &server() const { return slack->server(); }
    void storeToken(const QString &plain) const { slack->storeToken(plain); }

    static void storeStatuses(const StatusArray &statuses)
    {
        SettingsStore(settingsFilePath()).saveStatuses(statuses);
    }

    void openWindow() { fixture->openWindow(); }
    MainWindow *window() const { return fixture->window(); }
    template <typename T> T *find(const char *name) const
    {
        return fixture->find<T>(QLatin1String(name));
    }
    QCheckBox *slackBox() const { return find<QCheckBox>("updateSlackCheckBox"); }
    QPushButton *statusButton(int number) const { return fixture->statusButton(number); }
    QLabel *slackErrorLabel() const { return find<QLabel>("slackErrorLabel"); }
    QNetworkAccessManager *slackManager() const
    {
        return window()->findChild<QNetworkAccessManager *>();
    }

    bool statusButtonsEnabled(bool enabled) const
    {
        return statusButton(1)->isEnabled() == enabled && statusButton(2)->isEnabled() == enabled &&
               statusButton(3)->isEnabled() == enabled;
    }

    bool slackDialogAlive() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("SlackDialog"))
                return true;
        }
        return false;
    }

    void verifyConnected()
    {
        QVERIFY(slackBox()->isEnabled());
        QVERIFY(slackBox()->isChecked());
        QCOMPARE(slackBox()->toolTip(),
                 QStringLiteral("Check to enable updates to slack on status change"));
        QVERIFY(!find<QPushButton>("connectToSlackButton")->isVisible());
        QVERIFY(find<QAction>("actionReconfigure_Slack")->isVisible());
    }

    void verifyNotConnected()
    {
        QVERIFY(!slackBox()->isEnabled());
        QVERIFY(!slackBox()->isChecked());
        QCOMPARE(slackBox()->toolTip(),
                 QStringLiteral("Click the 'Add to Slack' button below to enable"));
        auto *connectButton = find<QPushButton>("connectToSlackButton");
        QVERIFY(connectButton->isVisible());
        // The "Add to Slack" picture, shown at 93 x 30.
        QCOMPARE(connectButton->icon().availableSizes(), QList<QSize>{QSize(139, 40)});
        QCOMPARE(connectButton->iconSize(), QSize(93, 30));
        QVERIFY(!find<QAction>("actionReconfigure_Slack")->isVisible());
    }

    // Answers the Slack dialog once with the action, and closes every message
    // box with its default button (recording its text).
    static ModalAnswerer::Action answerSlackDialog(std::function<void(QDialog *)> action)
    {
        auto answered = std::make_shared<bool>(false);
        return [action, answered](QWidget *modal) {
            auto *dialog = qobject_cast<QDialog *>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            if (modal->inherits("SlackDialog") && !*answered) {
                *answered = true;
                action(dialog);
                return;
            }
            if (qobject_cast<QMessageBox *>(modal) || modal->inherits("SlackDialog"))
                dialog->reject();
        };
    }

    static void typeAndConfirm(QDialog *dialog, const QString &code)
    {
        QTest::keyClicks(dialog->findChild<QLineEdit *>("tokenLineEdit"), code);
        dialog->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    }

    // Clicks the status and waits until the server has the request and the
    // window has handled and released the reply.
    void updateAndWait(int number)
    {
        const int before = server().requests().size();
        statusButton(number)->click();
        QNetworkAccessManager *manager = slackManager();
        QVERIFY(manager);
        if (!replyWatch || replyWatch->parent() != manager) {
            replyWatch = new ReplyWatch(manager);
            replyWatch->setParent(manager);
        }
        const int handled = replyWatch->replies.size();
        QTRY_COMPARE(server().requests().size(), before + 1);
        QTRY_COMPARE(replyWatch->replies.size(), handled + 1);
        QTRY_VERIFY(replyWatch->allReleased());
    }

private slots:
    void initTestCase()
    {
        slack = std::make_unique<SlackFixture>(cipherKey);
        QVERIFY(slack->isValid());
    }

    void init()
    {
        log.reset();
        log.reset(new LogCapture);
        slack->reset();
        fixture = std::make_unique<WindowFixture>();
        QVERIFY(fixture->isValid());
    }

    void cleanup()
    {
        fixture->closeWindow();
        QVERIFY(!slackDialogAlive());
        fixture.reset();
    }

    void cleanupTestCase()
    {
        log.reset();
        QVERIFY(!LogCapture::allLines().isEmpty());
        const QStringList leaks = LogCapture::allLinesContainingAny({token, dialogToken});
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    void withoutToken()
    {
        openWindow();
        verifyNotConnected();
        QVERIFY(log->lines().contains("slack token not found"));
        QVERIFY(!log->lines().contains("Slack token found"));
        statusButton(2)->click();
        QVERIFY(!slackManager());
    }

    void withToken()
    {
        storeToken(token);
        openWindow();
        verifyConnected();
        QVERIFY(log->lines().contains("Slack token found"));
        QVERIFY(!log->lines().contains("slack token not found"));
        // Start-up never sends a status.
        QVERIFY(!slackManager());
    }

    // A stored text that does not decipher looks connected, but every status
    // change asks the user to reconnect and sends nothing.
    void undecipherableToken()
    {
        slack->storeTokenText("bm90IGEgc3RvcmVkIHRva2Vu");
        openWindow();
        verifyConnected();
        ModalAnswerer answerer;
        statusButton(2)->click();
        QCOMPARE(answerer.messages(), QStringList{reconnectMessage});
        statusButton(3)->click();
        QCOMPARE(answerer.messages(), QStringList({reconnectMessage, reconnectMessage}));
        QCOMPARE(find<QLabel>("statusLabel")->text(), QStringLiteral("Do Not Disturb"));
        QVERIFY(!slackManager());
        QTest::qWait(50);
        QVERIFY(server().requests().isEmpty());
    }

    void uncheckedBoxSendsNothing()
    {
        storeToken(token);
        openWindow();
        slackBox()->setChecked(false);
        ModalAnswerer answerer;
        for (int number = 1; number <= 3; ++number)
            statusButton(number)->click();
        QVERIFY(!slackManager());
        QCOMPARE(answerer.count(), 0);
        QTest::qWait(50);
        QVERIFY(server().requests().isEmpty());
    }

    void busyPostsOneRequest()
    {
        storeToken(token);
        openWindow();
        updateAndWait(2);
        QCOMPARE(server().requests().size(), 1);
        const FakeSlackServer::Request &request = server().requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/api/users.profile.set"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.header("Authorization"), "Bearer " + token.toUtf8());
        const FormFieldList expected = {
            {"profile",
             R"({ "status_text": "Busy", "status_emoji": ":face_with_monocle:", "status_expiration": 0 })"}};
        QCOMPARE(decodeForm(request.body), expected);
        QTest::qWait(50);
        QCOMPARE(server().requests().size(), 1);
        QVERIFY(statusButtonsEnabled(true));
        QVERIFY(slackErrorLabel()->text().isEmpty());
    }

    void profileArrivesIntact_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("emoji");
        QTest::newRow("quotation marks") << "Say \"hi\""
                                         << ":speech_balloon:";
        QTest::newRow("ends in a quote") << "Busy\""
                                         << ":face_with_monocle:";
        QTest::newRow("reverse solidus") << "C:\\temp\\"
                                         << ":file_folder:";
        QTest::newRow("control characters")
            << QString::fromUtf8("tab\tnew\nline\r\x01\x1f end") << ":zap:";
        QTest::newRow("plus emoji") << "Agreed"
                                    << ":+1:";
        QTest::newRow("form delimiters") << "C++ & tea = 100%"
                                         << ":tea:";
        QTest::newRow("escaped-looking") << "50%2B off %zz"
                                         << ":moneybag:";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße aus 東京 😀") << ":wave:";
        QTest::newRow("empty emoji") << "Heads down"
                                     << "";
    }

    void profileArrivesIntact()
    {
        QFETCH(QString, name);
        QFETCH(QString, emoji);
        storeStatuses(
            {Status(name, QColor(10, 20, 30), emoji), defaultStatuses[1], defaultStatuses[2]});
        storeToken(token);
        openWindow();
        updateAndWait(1);
        const FormFieldList fields = decodeForm(server().requests().first().body);
        QCOMPARE(fields.size(), 1);
        QCOMPARE(fields.first().first, QStringLiteral("profile"));
        const QString profile = fields.first().second;
        QVERIFY2(profile.startsWith(R"({ "status_text": ")"), qPrintable(profile));
        QVERIFY2(profile.endsWith(R"(", "status_expiration": 0 })"), qPrintable(profile));
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(profile.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.size(), 3);
        QCOMPARE(object.value("status_text").toString(), name);
        QCOMPARE(object.value("status_emoji").toString(), emoji);
        QCOMPARE(object.value("status_expiration").toInt(-1), 0);
        if (emoji.isEmpty())
            QVERIFY(profile.contains(R"("status_emoji": "")"));
    }

    void rateLimitPausesStatusButtons_data()
    {
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::newRow("30 seconds") << QByteArray("30");
        QTest::newRow("0 seconds") << QByteArray("0");
    }

    // The buttons come back after 3000 ms whatever the header says.
    void rateLimitPausesStatusButtons()
    {
        QFETCH(QByteArray, retryAfter);
        FakeSlackServer::Reply reply = FakeSlackServer::Reply::json(R"({"ok":false})", 429);
        reply.headers.append({QByteArray("Retry-After"), retryAfter});
        server().enqueue(reply);
        storeToken(token);
        openWindow();
        QElapsedTimer sinceClick;
        sinceClick.start();
        statusButton(2)->click();
        QTRY_VERIFY(statusButtonsEnabled(false));
        QCOMPARE(slackErrorLabel()->text(), rateLimitText);
        QCOMPARE(slackErrorLabel()->styleSheet(), redStyle);
        // Only the status buttons wait.
        QVERIFY(find<QPushButton>("colorPickerButton")->isEnabled());
        QVERIFY(find<QSlider>("brightnessSlider")->isEnabled());
        QVERIFY(slackBox()->isEnabled());
        QVERIFY(find<QCheckBox>("updateLightCheckBox")->isEnabled());

        QTest::qWait(2000);
        QVERIFY(statusButtonsEnabled(false));
        QTRY_VERIFY_WITH_TIMEOUT(statusButtonsEnabled(true), 3000);
        // The pause is a coarse timer, which may end up to 5 % early.
        QVERIFY(sinceClick.elapsed() >= 2850);
        QVERIFY(slackErrorLabel()->text().isEmpty());
        QCOMPARE(slackErrorLabel()->styleSheet(), redStyle);
    }

    void otherRepliesChangeNothing_data()
    {
        QTest::addColumn<FakeSlackServer::Reply>("reply");
        QTest::addColumn<bool>("refused");
        using Reply = FakeSlackServer::Reply;
        QTest::newRow("429 without Retry-After") << Reply::json(R"({"ok":false})", 429) << false;
        QTest::newRow("200") << Reply::json(R"({"ok":true})") << false;
        QTest::newRow("200 refused inside")
            << Reply::json(R"({"ok":false,"error":"invalid_auth"})") << false;
        QTest::newRow("401") << Reply::json(R"({"ok":false})", 401) << false;
        Reply serverError = Reply::json("oops", 500);
        serverError.headers.append({QByteArray("Retry-After"), QByteArray("5")});
        QTest::newRow("500 with Retry-After") << serverError << false;
        QTest::newRow("closed mid-reply") << Reply::closeMidReply() << false;
        QTest::newRow("connection refused") << Reply() << true;
    }

    void otherRepliesChangeNothing()
    {
        QFETCH(FakeSlackServer::Reply, reply);
        QFETCH(bool, refused);
        server().setDefaultReply(reply);
        storeToken(token);
        openWindow();
        if (refused)
            slack->useHost(QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()));
        ModalAnswerer answerer;
        statusButton(2)->click();
        QNetworkAccessManager *manager = slackManager();
        QVERIFY(manager);
        ReplyWatch watch(manager);
        QTRY_COMPARE(watch.replies.size(), 1);
        QTRY_VERIFY(watch.allReleased());
        QCOMPARE(watch.errors.first() != QNetworkReply::NoError,
                 refused || reply.status != 200 || reply.kind != FakeSlackServer::Reply::Respond);
        QTest::qWait(50);
        QVERIFY(statusButtonsEnabled(true));
        QVERIFY(slackErrorLabel()->text().isEmpty());
        QVERIFY(slackErrorLabel()->styleSheet().isEmpty());
        QCOMPARE(answerer.count(), 0);
        QVERIFY(slackBox()->isChecked());
    }

    // One manager serves every update, so the second update goes over the
    // connection that the first opened.
    void successiveUpdatesShareOneConnection()
    {
        storeToken(token);
        openWindow();
        updateAndWait(2);
        updateAndWait(3);
        updateAndWait(1);
        QCOMPARE(server().requests().size(), 3);
        QCOMPARE(server().handshakeCount(), 1);
        QCOMPARE(server().connectionCount(), 1);
        QCOMPARE(window()->findChildren<QNetworkAccessManager *>().size(), 1);
    }

    // A server whose certificate is not trusted never sees the request or the
    // token in it.
    void untrustedServerGetsNothing()
    {
        FakeSlackServer untrusted(SlackFixture::tlsDirectory() + "untrusted.pem",
                                  SlackFixture::tlsDirectory() + "untrusted.key");
        QVERIFY(untrusted.start());
        slack->useHost(untrusted.host());
        storeToken(token);
        openWindow();
        statusButton(2)->click();
        ReplyWatch watch(slackManager());
        QTRY_COMPARE(watch.errors.size(), 1);
        QCOMPARE(watch.errors.first(), QNetworkReply::SslHandshakeFailedError);
        QTRY_VERIFY(watch.allReleased());
        QVERIFY(untrusted.connectionCount() >= 1);
        QCOMPARE(untrusted.handshakeCount(), 0);
        QVERIFY(untrusted.requests().isEmpty());
        QVERIFY(statusButtonsEnabled(true));
    }

    // Adding Slack from the picture button connects the window as soon as the
    // dialog closes, and the next status goes out with the new token.
    void connectThroughDialog()
    {
        server().enqueue(FakeSlackServer::Reply::json(
            R"({"ok":true,"authed_user":{"access_token":")" + dialogToken.toUtf8() + R"("}})"));
        openWindow();
        verifyNotConnected();
        {
            ModalAnswerer answerer(
                answerSlackDialog([](QDialog *dialog) { typeAndConfirm(dialog, "pasted-code"); }));
            find<QPushButton>("connectToSlackButton")->click();
            QCOMPARE(answerer.messages(), QStringList{"SlackDialog"});
        }
        QCOMPARE(slack->browser.urls.size(), 1);
        QCOMPARE(slack->browser.urls.first().path(), QStringLiteral("/oauth/v2/authorize"));
        QCOMPARE(decodeForm(server().requests().first().body).value(2).second,
                 QStringLiteral("pasted-code"));
        QTRY_VERIFY(!slackDialogAlive());
        verifyConnected();

        updateAndWait(2);
        QCOMPARE(server().requests().last().header("Authorization"),
                 "Bearer " + dialogToken.toUtf8());
    }

    void cancelLeavesNotConnected()
    {
        openWindow();
        {
            ModalAnswerer answerer(answerSlackDialog([](QDialog *dialog) {
                dialog->findChild<QDialogButtonBox *>("buttonBox")
                    ->button(QDialogButtonBox::Cancel)
                    ->click();
            }));
            find<QPushButton>("connectToSlackButton")->click();
        }
        QVERIFY(log->lines().contains("REJECT"));
        QTRY_VERIFY(!slackDialogAlive());
        verifyNotConnected();
        QVERIFY(server().requests().isEmpty());
    }

    // With a token stored, unchecking the box and cancelling "Reconfigure
    // Slack" checks the box again as the dialog closes.
    void reconfigureAndCancelRechecksBox()
    {
        storeToken(token);
        openWindow();
        slackBox()->setChecked(false);
        {
            ModalAnswerer answerer(answerSlackDialog(
                [](QDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }));
            find<QAction>("actionReconfigure_Slack")->trigger();
        }
        QCOMPARE(slack->browser.urls.size(), 1);
        QVERIFY(log->lines().contains("REJECT"));
        QTRY_VERIFY(!slackDialogAlive());
        verifyConnected();
        updateAndWait(1);
        QCOMPARE(server().requests().last().header("Authorization"), "Bearer " + token.toUtf8());
    }
};

QTEST_MAIN(TestMainWindowSlack)
#include "tst_mainwindowslack.moc"
