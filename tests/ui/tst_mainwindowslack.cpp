#include "logcapture.h"
#include "modalanswerer.h"
#include "slack/slackstatuspublisher.h"
#include "slackfixture.h"
#include "settings/settingsstore.h"
#include "status/status.h"
#include "ui/mainwindow.h"
#include "core/nudoracore.h"
#include "slack/slackfollower.h"
#include "windowfixture.h"
#include "teststatuses.h"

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
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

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
// How long a test waits for anything that crosses the network; generous, for
// a sanitized build on a loaded machine.
constexpr int networkWaitMs = 20000;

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
    QStringList lineTexts;

    FakeSlackServer &server() const { return slack->server(); }
    void storeToken(const QString &plain) const { slack->storeToken(plain); }

    // The window, with Slack timings short enough for tests; every change of
    // the Slack line is recorded in lineTexts.
    void openWindow()
    {
        fixture->openWindow();
        auto *publisher = fixture->core().findChild<SlackStatusPublisher *>();
        QVERIFY(publisher);
        SlackStatusPublisher::Timing timing;
        // Long enough for a TLS handshake in a sanitized build on a loaded machine.
        timing.transferTimeout = 3s;
        timing.minimumInterval = 20ms;
        timing.retryBase = 100ms;
        timing.retryCap = 400ms;
        publisher->setTiming(timing);
        lineTexts.clear();
        connect(publisher, &SlackStatusPublisher::syncChanged, window(),
                [this] { lineTexts.append(slackSyncLabel()->text()); });
    }

    // The status text of each request the server accepted, in order.
    QStringList acceptedStatuses() const
    {
        QStringList names;
        for (const auto &request : server().requests()) {
            if (!request.accepted || request.path != "/api/users.profile.set")
                continue;
            const QString profile = decodeForm(request.body).value(0).second;
            names.append(
                QJsonDocument::fromJson(profile.toUtf8()).object().value("status_text").toString());
        }
        return names;
    }
    MainWindow *window() const { return fixture->window(); }
    template <typename T> T *find(const char *name) const
    {
        return fixture->find<T>(QLatin1String(name));
    }
    QCheckBox *slackBox() const { return find<QCheckBox>("updateSlackCheckBox"); }
    QPushButton *statusButton(int number) const { return fixture->statusButton(number); }
    QLabel *slackErrorLabel() const { return find<QLabel>("slackErrorLabel"); }
    QLabel *slackSyncLabel() const { return find<QLabel>("slackSyncLabel"); }
    QNetworkAccessManager *slackManager() const
    {
        return fixture->core().findChild<QNetworkAccessManager *>();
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
        QTRY_COMPARE_WITH_TIMEOUT(server().requests().size(), before + 1, networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(replyWatch->replies.size(), handled + 1, networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(replyWatch->allReleased(), networkWaitMs);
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

    void unusableToken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enciphered");
        QTest::newRow("does not decipher") << "bm90IGEgc3RvcmVkIHRva2Vu" << false;
        QTest::newRow("line break") << "xoxp-1\r\nX-Injected: 1" << true;
        QTest::newRow("trailing line end") << "xoxp-1\n" << true;
        QTest::newRow("space") << "xoxp 1" << true;
    }

    // A stored text that does not decipher, or does not give a well-formed
    // token, looks connected, but every status change asks the user to
    // reconnect (once the click has returned) and sends nothing.
    void unusableToken()
    {
        QFETCH(QString, text);
        QFETCH(bool, enciphered);
        if (enciphered)
            storeToken(text);
        else
            slack->storeTokenText(text);
        openWindow();
        verifyConnected();
        ModalAnswerer answerer;
        statusButton(2)->click();
        QCOMPARE(answerer.count(), 0);
        QTRY_COMPARE(answerer.messages(), QStringList{reconnectMessage});
        statusButton(3)->click();
        QTRY_COMPARE(answerer.messages(), QStringList({reconnectMessage, reconnectMessage}));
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
        QTRY_VERIFY_WITH_TIMEOUT(statusButtonsEnabled(false), networkWaitMs);
        QCOMPARE(slackErrorLabel()->text(), rateLimitText);
        QCOMPARE(slackErrorLabel()->styleSheet(), redStyle);
        // Only the status buttons wait.
        QVERIFY(find<QPushButton>("colorPickerButton")->isEnabled());
        QVERIFY(find<QSlider>("brightnessSlider")->isEnabled());
        QVERIFY(slackBox()->isEnabled());
        QVERIFY(find<QCheckBox>("updateLightCheckBox")->isEnabled());

        QTest::qWait(2000);
        QVERIFY(statusButtonsEnabled(false));
        QTRY_VERIFY_WITH_TIMEOUT(statusButtonsEnabled(true), 6000);
        // The pause is a coarse timer, which may end up to 5 % early.
        QVERIFY(sinceClick.elapsed() >= 2850);
        QVERIFY(slackErrorLabel()->text().isEmpty());
        QCOMPARE(slackErrorLabel()->styleSheet(), redStyle);
    }

    void failuresAreShownUntilTheStatusArrives_data()
    {
        QTest::addColumn<FakeSlackServer::Reply>("reply");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("paused");
        using Reply = FakeSlackServer::Reply;
        const QString retrying = QStringLiteral("Slack not updated (%1). Trying again.");
        const QString rateLimited =
            QStringLiteral("Slack not updated yet: too many updates. Trying again shortly.");
        QTest::newRow("429 without Retry-After")
            << Reply::rateLimit() << false << rateLimited << true;
        QTest::newRow("200 ratelimited")
            << Reply::json(R"({"ok":false,"error":"ratelimited"})") << false << rateLimited << true;
        QTest::newRow("500") << Reply::json("oops", 500) << false << retrying.arg("HTTP 500")
                             << false;
        QTest::newRow("503 with Retry-After")
            << Reply::json("busy", 503).withHeader("Retry-After", "5") << false
            << retrying.arg("HTTP 503") << false;
        QTest::newRow("closed mid-reply")
            << Reply::closeMidReply() << false << retrying.arg("no connection") << false;
        QTest::newRow("hang") << Reply::hang() << false << retrying.arg("no answer") << false;
        QTest::newRow("connection refused")
            << Reply() << true << retrying.arg("no connection") << false;
    }

    // The line says why Slack does not have the status, and clears once it
    // has; no box interrupts the user.
    void failuresAreShownUntilTheStatusArrives()
    {
        QFETCH(FakeSlackServer::Reply, reply);
        QFETCH(bool, refused);
        QFETCH(QString, line);
        QFETCH(bool, paused);
        server().enqueue(reply);
        storeToken(token);
        openWindow();
        if (refused)
            slack->useHost(QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()));
        ModalAnswerer answerer;
        statusButton(2)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!lineTexts.isEmpty(), networkWaitMs);
        QCOMPARE(lineTexts.first(), line);
        QCOMPARE(statusButtonsEnabled(false), paused);
        QCOMPARE(slackErrorLabel()->text(), paused ? rateLimitText : QString());
        if (refused)
            slack->useHost(server().host());
        QTRY_COMPARE_WITH_TIMEOUT(acceptedStatuses(), QStringList{"Busy"}, networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(slackSyncLabel()->text(), QString(), networkWaitMs);
        QCOMPARE(answerer.count(), 0);
        QVERIFY(slackBox()->isChecked());
    }

    // A status Slack refuses is named in the line until a later one arrives.
    void refusedStatusIsNamed()
    {
        server().enqueue(FakeSlackServer::Reply::json(R"({"ok":false,"error":"too_long"})"));
        storeToken(token);
        openWindow();
        statusButton(2)->click();
        QTRY_COMPARE_WITH_TIMEOUT(slackSyncLabel()->text(),
                                  QStringLiteral("Slack refused the status \"Busy\": too_long."),
                                  networkWaitMs);
        QTest::qWait(200);
        QCOMPARE(server().requests().size(), 1);
        statusButton(1)->click();
        QTRY_COMPARE_WITH_TIMEOUT(acceptedStatuses(), QStringList{"Available"}, networkWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(slackSyncLabel()->text(), QString(), networkWaitMs);
    }

    // A refused token stops the updates and asks the user to reconnect;
    // reconnecting sends the status chosen last with the new token.
    void refusedTokenAsksToReconnect()
    {
        server().enqueue(FakeSlackServer::Reply::json(R"({"ok":false,"error":"token_revoked"})"));
        storeToken(token);
        openWindow();
        statusButton(2)->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            slackSyncLabel()->text(),
            QStringLiteral("Slack refused the connection (token_revoked). Please "
                           "reconnect: Customize > Reconfigure Slack."),
            networkWaitMs);
        statusButton(3)->click();
        QTest::qWait(200);
        QCOMPARE(server().requests().size(), 1);
        QVERIFY(slackBox()->isChecked());

        server().enqueue(FakeSlackServer::Reply::json(
            R"({"ok":true,"authed_user":{"access_token":")" + dialogToken.toUtf8() + R"("}})"));
        {
            ModalAnswerer answerer(
                answerSlackDialog([](QDialog *dialog) { typeAndConfirm(dialog, "new-code"); }));
            find<QAction>("actionReconfigure_Slack")->trigger();
        }
        QTRY_COMPARE_WITH_TIMEOUT(acceptedStatuses(), QStringList{"Do Not Disturb"}, networkWaitMs);
        QCOMPARE(server().requests().last().header("Authorization"),
                 "Bearer " + dialogToken.toUtf8());
        QTRY_COMPARE_WITH_TIMEOUT(slackSyncLabel()->text(), QString(), networkWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!slackDialogAlive(), networkWaitMs);
    }

    // Unchecking "Update Slack" gives up on the status that has not arrived.
    void uncheckingStopsRetries()
    {
        server().setDefaultReply(FakeSlackServer::Reply::json("oops", 500));
        storeToken(token);
        openWindow();
        statusButton(2)->click();
        QTRY_COMPARE_WITH_TIMEOUT(slackSyncLabel()->text(),
                                  QStringLiteral("Slack not updated (HTTP 500). Trying again."),
                                  networkWaitMs);
        slackBox()->setChecked(false);
        QCOMPARE(slackSyncLabel()->text(), QString());
        const int sent = server().requests().size();
        QTest::qWait(500);
        QCOMPARE(server().requests().size(), sent);
    }

    // A burst of clicks sends the first status and then the last.
    void burstOfClicksSendsTwo()
    {
        storeToken(token);
        openWindow();
        for (int click = 0; click < 20; ++click)
            statusButton(click % 3 + 1)->click();
        QTRY_COMPARE_WITH_TIMEOUT(acceptedStatuses(), QStringList({"Available", "Busy"}),
                                  networkWaitMs);
        QTest::qWait(100);
        QCOMPARE(server().requests().size(), 2);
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
        QCOMPARE(fixture->core().findChildren<QNetworkAccessManager *>().size(), 1);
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
        // Tried again and again, and refused by the client every time.
        QTRY_VERIFY_WITH_TIMEOUT(!watch.errors.isEmpty(), networkWaitMs);
        for (const QNetworkReply::NetworkError error : watch.errors)
            QCOMPARE(error, QNetworkReply::SslHandshakeFailedError);
        QTRY_VERIFY_WITH_TIMEOUT(watch.allReleased(), networkWaitMs);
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
        QTRY_VERIFY_WITH_TIMEOUT(!slackDialogAlive(), networkWaitMs);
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
            QCOMPARE(answerer.messages(), QStringList{"SlackDialog"});
        }
        QTRY_VERIFY_WITH_TIMEOUT(!slackDialogAlive(), networkWaitMs);
        verifyNotConnected();
        QVERIFY(server().requests().isEmpty());
    }

    // A build without a client id says so beside the button and opens nothing.
    void noClientIdExplainsInsteadOfConnecting()
    {
        slack->useHost(server().host(), QString());
        openWindow();
        {
            ModalAnswerer answerer;
            find<QPushButton>("connectToSlackButton")->click();
            QVERIFY(!slackDialogAlive());
            QVERIFY(answerer.messages().isEmpty());
        }
        QCOMPARE(slackErrorLabel()->text(),
                 QStringLiteral("This build of Nudora has no Slack app configured, so it cannot "
                                "connect to Slack."));
        QCOMPARE(slackErrorLabel()->styleSheet(), redStyle);
        QVERIFY(log->contains("this build has no Slack client id"));
        QVERIFY(slack->browser.urls.isEmpty());
        verifyNotConnected();
    }

    // "Follow Slack": enabled while connected; on, Slack's Do Not Disturb
    // shows "from Slack" and is not written back; a new sign-in asks for the
    // reading scopes.
    void followSlackShowsSlacksState()
    {
        server().serveWorkspace(FakeSlackServer::Workspace());
        server().workspace().snoozeEnabled = true;
        openWindow();
        QAction *follow = find<QAction>("actionFollowSlack");
        QVERIFY(!follow->isEnabled());
        fixture->closeWindow();
        storeToken(token);
        openWindow();
        QVERIFY(follow = find<QAction>("actionFollowSlack"));
        QVERIFY(follow->isEnabled());
        // Off: no request and no timer.
        QVERIFY(server().requests().isEmpty());
        QVERIFY(!fixture->core().slackFollower().isBusy());
        follow->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>("statusLabel")->text(),
                                  QStringLiteral("Do Not Disturb"), networkWaitMs);
        QCOMPARE(find<QLabel>("statusReasonLabel")->text(), QStringLiteral("from Slack"));
        QCOMPARE(server().requests().size(), 2);
        QVERIFY(acceptedStatuses().isEmpty());
        {
            ModalAnswerer answerer(answerSlackDialog(
                [](QDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }));
            find<QAction>("actionReconfigure_Slack")->trigger();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!slackDialogAlive(), networkWaitMs);
        QCOMPARE(slack->browser.urls.size(), 1);
        QCOMPARE(QUrlQuery(slack->browser.urls.first()).queryItemValue("user_scope"),
                 QStringLiteral("users.profile:write,users.profile:read,dnd:read"));
        // Off: the user's choice again, and the specified page again.
        follow->trigger();
        QVERIFY(!fixture->core().slackFollower().isBusy());
        QCOMPARE(find<QLabel>("statusLabel")->text(), QStringLiteral("Available"));
        QCOMPARE(find<QLabel>("statusReasonLabel")->text(), QString());
        {
            ModalAnswerer answerer(answerSlackDialog(
                [](QDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }));
            find<QAction>("actionReconfigure_Slack")->trigger();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!slackDialogAlive(), networkWaitMs);
        QCOMPARE(slack->browser.urls.size(), 2);
        QCOMPARE(
            slack->browser.urls.last().toString(QUrl::FullyEncoded),
            "https://" + server().host() +
                "/oauth/v2/authorize?user_scope=users.profile:write&client_id=" + testClientId);
    }

    // A token without the reading scopes: one message in the Slack line, with
    // the way to sign in again; no box and no loop of requests.
    void missingScopeAsksToSignInAgain()
    {
        server().setDefaultReply(FakeSlackServer::Reply::json(
            R"({"ok":false,"error":"missing_scope","needed":"users.profile:read"})"));
        storeToken(token);
        openWindow();
        ModalAnswerer answerer;
        find<QAction>("actionFollowSlack")->trigger();
        const QString message =
            QStringLiteral("Slack must allow Nudora to read your status to follow it. Please "
                           "sign in again and allow it: Customize > Reconfigure Slack.");
        QTRY_COMPARE_WITH_TIMEOUT(slackSyncLabel()->text(), message, networkWaitMs);
        QTest::qWait(300);
        QCOMPARE(server().requests().size(), 1);
        QVERIFY(answerer.messages().isEmpty());
        QVERIFY(find<QAction>("actionReconfigure_Slack")->isVisible());
        QVERIFY(log->contains("Slack does not allow Nudora to read the status"));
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
            QCOMPARE(answerer.messages(), QStringList{"SlackDialog"});
        }
        QCOMPARE(slack->browser.urls.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!slackDialogAlive(), networkWaitMs);
        verifyConnected();
        updateAndWait(1);
        QCOMPARE(server().requests().last().header("Authorization"), "Bearer " + token.toUtf8());
    }
};

QTEST_MAIN(TestMainWindowSlack)
#include "tst_mainwindowslack.moc"
