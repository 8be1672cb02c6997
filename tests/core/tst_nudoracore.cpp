// The core with no window at all: a status from a command to the light and to
// the Slack test server; a status given at start is the first one shown; the
// Slack token kept in a real gnome-keyring-daemon that is silent (stopped
// with SIGSTOP) or absent at start and comes later; and a start without a
// Slack connection that never loads the keyring.

#include "config/appconfig.h"
#include "control/statuscontroller.h"
#include "core/nudoracore.h"
#include "hidapi_fake.h"
#include "testbytes.h"
#include "keyringdaemon.h"
#include "settings/settingsstore.h"
#include "settingsfolder.h"
#include "slack/slackaccount.h"
#include "slack/slackcredentialsfile.h"
#include "slack/slackstatuspublisher.h"
#include "slackfixture.h"
#include "teststatuses.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr quint64 cipherKey = 0x5566778899aabbccULL;
const QString keyringToken = QStringLiteral("xoxp-core-keyring-token");
const QString fileToken = QStringLiteral("xoxp-core-file-token");
// Generous, for a sanitized build on a loaded machine.
constexpr int waitMs = 20000;

QByteArray report(const QColor &color)
{
    return lightColorReport(color.red(), color.green(), color.blue());
}

bool libraryIsMapped(const char *name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

} // namespace

class TestNudoraCore : public QObject
{
    Q_OBJECT

    std::unique_ptr<SlackFixture> slack;
    std::unique_ptr<SettingsFolder> folder;
    std::unique_ptr<NudoraCore> core;
    // One daemon for the whole run, started by the late-keyring case.
    std::unique_ptr<KeyringDaemon> daemon;

    // The status texts Slack was sent, in order.
    QStringList slackTexts() const { return slack->server().statusTextsSet(); }

    void setOption(const QString &key, const QString &value)
    {
        SettingsStore settings(folder->filePath());
        QCOMPARE(settings.setValue(key, value), SettingsResult::Ok);
    }

    // Builds and starts the core as the running instance does, with short
    // Slack and keyring timings, and waits until the light may be written.
    void startCore(int firstStatus)
    {
        core = std::make_unique<NudoraCore>();
        SlackStatusPublisher::Timing timing;
        timing.minimumInterval = 0ms;
        timing.retryBase = 50ms;
        core->controller().slackPublisher().setTiming(timing);
        core->slackAccount().setKeyringTimeout(std::chrono::milliseconds(300));
        core->start(firstStatus);
        QTRY_VERIFY_WITH_TIMEOUT(!core->controller().isLightHeld(), waitMs);
    }

private slots:
    void initTestCase()
    {
        slack = std::make_unique<SlackFixture>(cipherKey);
        QVERIFY(slack->isValid());
    }

    void init()
    {
        slack->reset();
        HidFake::reset();
        folder = std::make_unique<SettingsFolder>();
        QVERIFY(folder->isValid());
    }

    void cleanup()
    {
        core.reset();
        if (daemon)
            KeyringDaemon::secretTool(QStringLiteral("clear"));
        folder.reset();
    }

    void cleanupTestCase() { daemon.reset(); }

    // Runs first, before any case has talked to a keyring.
    void startWithoutSlackLoadsNoKeyring()
    {
        setOption(QStringLiteral("tokenStore"), QStringLiteral("none"));
        startCore(0);
        QTest::qWait(300);
        QCOMPARE(core->slackAccount().state(), SlackAccount::State::None);
        QVERIFY(!libraryIsMapped("libsecret"));
    }

    // A status given at start is the first one shown: only its own reports
    // (dimmed while the slider moves to it, then full), never status 1's.
    void statusGivenAtStartIsTheFirstShown()
    {
        setOption(QStringLiteral("tokenStore"), QStringLiteral("none"));
        startCore(2);
        const QColor busy = defaultStatuses[1].color;
        const QList<QByteArray> written = HidFake::writtenReports();
        QVERIFY(!written.isEmpty() && written.size() <= 2);
        QCOMPARE(written.last(), report(busy));
        QVERIFY(!written.contains(report(defaultStatuses[0].color)));
        QCOMPARE(core->controller().shownStatus().name, defaultStatuses[1].name);
    }

    // A command reaches the light and Slack, the token read from the file
    // (no keyring on the bus yet).
    void commandReachesLightAndSlack()
    {
        slack->storeToken(fileToken);
        startCore(0);
        QVERIFY(core->controller().isSlackConnected());
        HidFake::clearCalls();
        QVERIFY(core->controller().chooseStatus(3));
        QCOMPARE(HidFake::writtenReports().last(), report(defaultStatuses[2].color));
        QTRY_COMPARE_WITH_TIMEOUT(slackTexts(), QStringList{defaultStatuses[2].name}, waitMs);
        QCOMPARE(slack->server().requests().last().header("Authorization"),
                 "Bearer " + fileToken.toUtf8());
        QCOMPARE(core->slackAccount().locationText(),
                 QStringLiteral("Slack token: in settings.ini (no system keyring)"));
    }

    // Disconnecting asks Slack to revoke the token; the copy here goes even
    // when Slack does not answer yes, and the user is told.
    void disconnectRevokesTheToken_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("revoked") << QByteArray(R"({"ok":true,"revoked":true})") << QString();
        QTest::newRow("refused") << QByteArray(R"({"ok":false,"error":"invalid_auth"})")
                                 << QStringLiteral("Slack could not be told to revoke the token "
                                                   "(invalid_auth); it was deleted here all the "
                                                   "same.");
    }

    void disconnectRevokesTheToken()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        slack->storeToken(fileToken);
        startCore(0);
        QSignalSpy messages(&core->slackAccount(), &SlackAccount::message);
        slack->server().enqueue(FakeSlackServer::Reply::json(reply));
        core->slackAccount().disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!slack->server().requests().isEmpty(), waitMs);
        const FakeSlackServer::Request request = slack->server().requests().last();
        QCOMPARE(request.path, QByteArray("/api/auth.revoke"));
        QCOMPARE(request.header("Authorization"), "Bearer " + fileToken.toUtf8());
        QVERIFY(!core->controller().isSlackConnected());
        SettingsStore reread(folder->filePath());
        QVERIFY(!SlackCredentialsFile(reread).holdsToken());
        if (message.isEmpty()) {
            QTest::qWait(200);
            QVERIFY(messages.isEmpty() || messages.last().at(0).toString().isEmpty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                !messages.isEmpty() && messages.last().at(0).toString() == message, waitMs);
        }
    }

    // A rotating token refreshed by the publisher is what a later start reads
    // (the old refresh token is spent).
    void refreshedCredentialsAreKept()
    {
        {
            SettingsStore settings(folder->filePath());
            QCOMPARE(
                SlackCredentialsFile(settings).write({QStringLiteral("xoxe.xoxp-1-core-old"),
                                                      QStringLiteral("xoxe-1-core-old-refresh"),
                                                      QDateTime::currentDateTimeUtc().addSecs(60)}),
                SettingsResult::Ok);
        }
        slack->server().enqueue(FakeSlackServer::Reply::json(
            QJsonDocument(
                QJsonObject{
                    {QStringLiteral("ok"), true},
                    {QStringLiteral("access_token"), QStringLiteral("xoxe.xoxp-1-core-new")},
                    {QStringLiteral("refresh_token"), QStringLiteral("xoxe-1-core-new-refresh")},
                    {QStringLiteral("expires_in"), 43200},
                    {QStringLiteral("token_type"), QStringLiteral("user")}})
                .toJson(QJsonDocument::Compact)));
        startCore(0);
        QVERIFY(core->controller().chooseStatus(2));
        QTRY_COMPARE_WITH_TIMEOUT(slackTexts(), QStringList{defaultStatuses[1].name}, waitMs);
        const auto keptInFile = [this] {
            SettingsStore settings(folder->filePath());
            return SlackCredentialsFile(settings).read();
        };
        QTRY_COMPARE_WITH_TIMEOUT(keptInFile().refreshToken,
                                  QStringLiteral("xoxe-1-core-new-refresh"), waitMs);
        QCOMPARE(keptInFile().token, QStringLiteral("xoxe.xoxp-1-core-new"));
    }

    // The keyring starts after Nudora (as at a login): the start waits for
    // it, and the status given at start reaches Slack once it answers.
    void keyringThatComesLateConnects()
    {
        const QString missing = KeyringDaemon::missingTool();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY2(KeyringDaemon::busIsPrivate(), "run through ctest (a private session bus)");
        // The token goes into the keyring by another process; this one has
        // not met the daemon yet.
        daemon = std::make_unique<KeyringDaemon>();
        QVERIFY(daemon->start());
        KeyringDaemon::secretTool(
            QStringLiteral("store"),
            {QStringLiteral("--label=Nudora"), QStringLiteral("type"), QStringLiteral("plaintext")},
            QJsonDocument(QJsonObject{{QStringLiteral("token"), keyringToken}})
                .toJson(QJsonDocument::Compact));
        QVERIFY(!KeyringDaemon::secretTool(QStringLiteral("lookup")).isEmpty());
        daemon->stop();
        setOption(QStringLiteral("tokenStore"), QStringLiteral("keyring"));

        startCore(2);
        QTRY_COMPARE_WITH_TIMEOUT(core->slackAccount().state(), SlackAccount::State::Waiting,
                                  waitMs);
        QVERIFY(!core->controller().isSlackConnected());
        QVERIFY(slackTexts().isEmpty());

        QVERIFY(daemon->start());
        QTRY_COMPARE_WITH_TIMEOUT(core->slackAccount().state(), SlackAccount::State::Connected,
                                  waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(slackTexts(), QStringList{defaultStatuses[1].name}, waitMs);
        QCOMPARE(core->slackAccount().locationText(),
                 QStringLiteral("Slack token: in the system keyring"));
    }

    // A keyring that does not answer (stopped): statuses chosen meanwhile
    // wait, and the latest reaches Slack once it answers again.
    void silentKeyringIsWaitedFor()
    {
        if (!daemon)
            QSKIP("needs the keyring of the case before");
        KeyringDaemon::secretTool(
            QStringLiteral("store"),
            {QStringLiteral("--label=Nudora"), QStringLiteral("type"), QStringLiteral("plaintext")},
            QJsonDocument(QJsonObject{{QStringLiteral("token"), keyringToken}})
                .toJson(QJsonDocument::Compact));
        setOption(QStringLiteral("tokenStore"), QStringLiteral("keyring"));
        daemon->pause();
        startCore(0);
        QTRY_COMPARE_WITH_TIMEOUT(core->slackAccount().state(), SlackAccount::State::Waiting,
                                  waitMs);
        QVERIFY(core->controller().chooseStatus(2));
        QVERIFY(core->controller().chooseStatus(3));
        QTest::qWait(200);
        QVERIFY(slackTexts().isEmpty());

        daemon->resume();
        QTRY_COMPARE_WITH_TIMEOUT(core->slackAccount().state(), SlackAccount::State::Connected,
                                  waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(slackTexts(), QStringList{defaultStatuses[2].name}, waitMs);
        QCOMPARE(slack->server().requests().last().header("Authorization"),
                 "Bearer " + keyringToken.toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestNudoraCore)
#include "tst_nudoracore.moc"
