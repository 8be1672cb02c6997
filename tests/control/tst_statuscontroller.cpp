// The status controller as its sources use it: sequences of commands from the
// user, a call, Slack's own state and the screen lock, and the light reports (on the hidapi
// fake) and Slack requests (on the local HTTPS server) each must produce.

#include "control/statuscontroller.h"
#include "hidapi_fake.h"
#include "testbytes.h"
#include "slack/slackstatuspublisher.h"
#include "slackfixture.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const quint64 cipherKey = 0x5151515151515151ULL;
const QColor off(0, 0, 0);
const QColor green(0, 255, 0);
const QColor dimGreen(0, 252, 0);
const QColor yellow(255, 255, 0);
const QColor red(255, 0, 0);
const QColor navy(0, 0, 128);
const QColor dimNavy(0, 0, 123); // navy's own place on the slider
const QColor dimYellow(252, 252, 0);

QByteArray report(const QColor &color)
{
    return lightColorReport(color.red(), color.green(), color.blue());
}

QList<QByteArray> reports(const QList<QColor> &colors)
{
    QList<QByteArray> result;
    for (const QColor &color : colors)
        result.append(report(color));
    return result;
}

} // namespace

class TestStatusController : public QObject
{
    Q_OBJECT

    std::unique_ptr<SlackFixture> slack;
    std::unique_ptr<StatusController> controller;

    // The status texts Slack was sent, in order.
    QStringList slackTexts() const { return slack->server().statusTextsSet(); }

    // Runs one command of a sequence ("choose 2", "pick #0000ff", "bright 48",
    // "call on", "call off", "callstatus 3", "slack 3" (the status Slack's
    // state asks for, 0 for none), "huddle on", "huddle off", "away on", "away off",
    // "light off", "plugged" (a light plugged in), "hold" the light until
    // "known").
    void run(const QString &command)
    {
        const QStringList words = command.split(QLatin1Char(' '));
        const QString verb = words.value(0);
        const QString argument = words.value(1);
        if (verb == QLatin1String("choose"))
            QVERIFY(controller->chooseStatus(argument.toInt()));
        else if (verb == QLatin1String("pick"))
            controller->pickColor(QColor(argument));
        else if (verb == QLatin1String("bright"))
            controller->setBrightness(argument.toInt());
        else if (verb == QLatin1String("call"))
            controller->setInCall(argument == QLatin1String("on"));
        else if (verb == QLatin1String("slack"))
            controller->setSlackStatus(argument.toInt());
        else if (verb == QLatin1String("huddle"))
            controller->setSlackHuddle(argument == QLatin1String("on"));
        else if (verb == QLatin1String("callstatus"))
            controller->setCallStatus(argument.toInt());
        else if (verb == QLatin1String("away"))
            controller->setAway(argument == QLatin1String("on"));
        else if (verb == QLatin1String("light"))
            controller->setLightEnabled(argument == QLatin1String("on"));
        else if (verb == QLatin1String("plugged"))
            controller->lightPluggedIn();
        else if (verb == QLatin1String("hold"))
            controller->holdLightUntilAwayKnown();
        else if (verb == QLatin1String("known"))
            controller->setAwayKnown();
        else
            QFAIL(qPrintable(QStringLiteral("unknown command: ") + command));
    }

private slots:
    void initTestCase()
    {
        slack = std::make_unique<SlackFixture>(cipherKey);
        QVERIFY(slack->isValid());
    }

    // The start of a run: status 1 on the light at full brightness, Slack
    // connected with a usable token, nothing recorded yet.
    void init()
    {
        slack->reset();
        HidFake::reset();
        controller = std::make_unique<StatusController>(defaultStatuses);
        SlackStatusPublisher::Timing timing;
        timing.minimumInterval = 0ms;
        timing.retryBase = 50ms;
        timing.retryCap = 200ms;
        controller->slackPublisher().setTiming(timing);
        QVERIFY(controller->chooseStatus(1));
        controller->connectSlack({QStringLiteral("xoxp-controller-test"), {}, {}});
        HidFake::clearCalls();
    }

    void cleanup() { controller.reset(); }

    void firstChoiceDimsThenPaintsTheBase()
    {
        controller = std::make_unique<StatusController>(defaultStatuses);
        HidFake::clearCalls();
        QVERIFY(controller->chooseStatus(1));
        QCOMPARE(HidFake::writtenReports(), reports({dimGreen, green}));
        QCOMPARE(controller->brightness(), 98);
        QCOMPARE(controller->previewColor(), dimGreen);
    }

    void sequences_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QList<QColor>>("light");
        QTest::addColumn<QStringList>("slackTexts");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("reason");

        QTest::newRow("a click") << QStringList{"choose 2"} << QList<QColor>{yellow}
                                 << QStringList{"Busy"} << "Busy"
                                 << "User";
        QTest::newRow("brightness dims the light only")
            << QStringList{"bright 48"} << QList<QColor>{QColor(0, 123, 0)} << QStringList()
            << "Available"
            << "User";
        QTest::newRow("a picked colour: adjusted, then the base; Slack untouched")
            << QStringList{"pick #000080"} << QList<QColor>{QColor(0, 0, 123), QColor(0, 0, 128)}
            << QStringList() << "Available"
            << "User";
        QTest::newRow("a call with change nothing")
            << QStringList{"call on", "call off"} << QList<QColor>() << QStringList() << "Available"
            << "User";
        QTest::newRow("into a call and back out")
            << QStringList{"callstatus 3", "call on", "call off"} << QList<QColor>{red, green}
            << QStringList{"Do Not Disturb", "Available"} << "Available"
            << "User";
        QTest::newRow("the call status chosen during a call")
            << QStringList{"call on", "callstatus 2"} << QList<QColor>{yellow}
            << QStringList{"Busy"} << "Busy"
            << "Call";
        QTest::newRow("the user's choice in a call wins until it ends")
            << QStringList{"callstatus 3", "call on", "choose 2", "call off"}
            << QList<QColor>{red, yellow} << QStringList{"Do Not Disturb", "Busy"} << "Busy"
            << "User";
        QTest::newRow("the next call wins over the earlier choice")
            << QStringList{"callstatus 3", "call on", "choose 2", "call off", "call on"}
            << QList<QColor>{red, yellow, red}
            << QStringList{"Do Not Disturb", "Busy", "Do Not Disturb"} << "Do Not Disturb"
            << "Call";
        QTest::newRow("a call status chosen mid-call leaves the user's choice in the call")
            << QStringList{"callstatus 3", "call on", "choose 2", "callstatus 1"}
            << QList<QColor>{red, yellow} << QStringList{"Do Not Disturb", "Busy"} << "Busy"
            << "User";
        QTest::newRow("a call over a picked colour: the call's colour, then the picked one")
            << QStringList{"pick #000080", "callstatus 3", "call on", "call off"}
            << QList<QColor>{dimNavy, navy, red, navy} << QStringList{"Do Not Disturb", "Available"}
            << "Available"
            << "User";
        QTest::newRow("a call whose status shows under a picked colour: its colour, in one report")
            << QStringList{"pick #000080", "callstatus 1", "call on", "call off"}
            << QList<QColor>{dimNavy, navy, green, navy} << QStringList() << "Available"
            << "User";
        QTest::newRow("a colour picked during a call stays after it, with the call's status")
            << QStringList{"callstatus 3", "call on", "pick #000080", "callstatus 2", "call off"}
            << QList<QColor>{red, dimNavy, navy} << QStringList{"Do Not Disturb"}
            << "Do Not Disturb"
            << "User";
        QTest::newRow("a call whose status already shows changes only the reason")
            << QStringList{"callstatus 1", "call on"} << QList<QColor>() << QStringList()
            << "Available"
            << "Call";
        QTest::newRow("Slack's status shows and is not written back")
            << QStringList{"slack 3"} << QList<QColor>{red} << QStringList() << "Do Not Disturb"
            << "Slack";
        QTest::newRow("Slack's state ends: the user's choice again, not written")
            << QStringList{"slack 3", "slack 0"} << QList<QColor>{red, green} << QStringList()
            << "Available"
            << "User";
        QTest::newRow("a click after Slack's status wins while Slack stays the same")
            << QStringList{"slack 3", "choose 2", "slack 3"} << QList<QColor>{red, yellow}
            << QStringList{"Busy"} << "Busy"
            << "User";
        QTest::newRow("Slack's next change wins over the earlier click")
            << QStringList{"slack 3", "choose 2", "slack 0", "slack 3"}
            << QList<QColor>{red, yellow, red} << QStringList{"Busy"} << "Do Not Disturb"
            << "Slack";
        QTest::newRow("a huddle is a call, and neither is written to Slack")
            << QStringList{"callstatus 2", "huddle on", "huddle off"}
            << QList<QColor>{yellow, green} << QStringList() << "Available"
            << "User";
        QTest::newRow("a huddle with change nothing for calls")
            << QStringList{"huddle on"} << QList<QColor>() << QStringList() << "Available"
            << "User";
        QTest::newRow("a call beats Slack's status, which returns after it")
            << QStringList{"callstatus 2", "slack 3", "call on", "call off"}
            << QList<QColor>{red, yellow, red} << QStringList{"Busy"} << "Do Not Disturb"
            << "Slack";
        QTest::newRow("a microphone call ending inside a huddle stays a call")
            << QStringList{"callstatus 2", "huddle on", "call on", "call off"}
            << QList<QColor>{yellow} << QStringList() << "Busy"
            << "Call";
        QTest::newRow("Slack's status while away: the light shows it on return")
            << QStringList{"away on", "slack 2", "away off"} << QList<QColor>{off, yellow}
            << QStringList() << "Busy"
            << "Slack";
        QTest::newRow("away: off, and the colour again on return")
            << QStringList{"away on", "away off"} << QList<QColor>{off, green} << QStringList()
            << "Available"
            << "User";
        QTest::newRow("a status chosen while away: Slack at once, the light on return")
            << QStringList{"away on", "choose 3", "away off"} << QList<QColor>{off, red}
            << QStringList{"Do Not Disturb"} << "Do Not Disturb"
            << "User";
        QTest::newRow("a call while away keeps the light off")
            << QStringList{"callstatus 2", "away on", "call on", "call off", "away off"}
            << QList<QColor>{off, green} << QStringList{"Busy", "Available"} << "Available"
            << "User";
        QTest::newRow("away with light updates off leaves the light alone")
            << QStringList{"light off", "away on", "away off"} << QList<QColor>() << QStringList()
            << "Available"
            << "User";
        QTest::newRow("held: a locked start writes only the off report")
            << QStringList{"hold", "choose 2", "away on", "known"} << QList<QColor>{off}
            << QStringList{"Busy"} << "Busy"
            << "User";
        QTest::newRow("held: an unlocked start writes the status's reports")
            << QStringList{"hold", "bright 48", "choose 2", "away off", "known"}
            << QList<QColor>{QColor(0, 123, 0), dimYellow, yellow} << QStringList{"Busy"} << "Busy"
            << "User";
        QTest::newRow("held: no answer in time counts as unlocked")
            << QStringList{"hold", "choose 3", "known"} << QList<QColor>{red}
            << QStringList{"Do Not Disturb"} << "Do Not Disturb"
            << "User";
        QTest::newRow("held: a light plugged in meanwhile gets the status once")
            << QStringList{"hold", "choose 2", "plugged", "known"} << QList<QColor>{yellow}
            << QStringList{"Busy"} << "Busy"
            << "User";
        QTest::newRow("held: locked and unlocked again before known")
            << QStringList{"hold", "choose 2", "away on", "away off", "known"}
            << QList<QColor>{yellow} << QStringList{"Busy"} << "Busy"
            << "User";
        QTest::newRow("held: released, the light follows the lock again")
            << QStringList{"hold", "away on", "known", "away off"} << QList<QColor>{off, green}
            << QStringList() << "Available"
            << "User";
    }

    void sequences()
    {
        QFETCH(QStringList, commands);
        QFETCH(QList<QColor>, light);
        QFETCH(QStringList, slackTexts);
        QFETCH(QString, shown);
        QFETCH(QString, reason);

        for (const QString &command : commands) {
            run(command);
            // Each change arrives before the next command, so none is merged
            // with a later one.
            QTRY_VERIFY(controller->findChildren<QNetworkReply *>().isEmpty() &&
                        !controller->slackPublisher().isWaiting());
        }
        QCOMPARE(HidFake::writtenReports(), reports(light));
        QTRY_COMPARE(this->slackTexts(), slackTexts);
        QCOMPARE(controller->shownStatus().name, shown);
        QCOMPARE(QString::fromLatin1(QMetaEnum::fromType<StatusController::Reason>().valueToKey(
                     int(controller->reason()))),
                 reason);
    }

    // Slack's rate limit, met by a status of one source, pauses the user's
    // commands from every place, while the status a call decides still
    // reaches Slack once the wait is over.
    void rateLimitPauseSpansSources()
    {
        QSignalSpy paused(controller.get(), &StatusController::slackPausedChanged);
        slack->server().enqueue(FakeSlackServer::Reply::rateLimit("1"));
        controller->setCallStatus(3);
        controller->setInCall(true);
        QTRY_COMPARE(paused.size(), 1);
        QVERIFY(controller->isSlackPaused());
        QVERIFY(!controller->slackPausedUntil().hasExpired());
        QVERIFY(!controller->chooseStatus(2));
        QCOMPARE(controller->shownStatus().name, QStringLiteral("Do Not Disturb"));
        QCOMPARE(HidFake::writtenReports(), reports({red}));
        QTRY_COMPARE_WITH_TIMEOUT(slackTexts(), QStringList({"Do Not Disturb", "Do Not Disturb"}),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isSlackPaused(), 10000);
        QVERIFY(controller->chooseStatus(2));
    }

    // No usable token: the request is not sent, and the user is asked only
    // once the command has returned.
    void missingTokenIsReportedAfterTheCommand()
    {
        controller->connectSlack(SlackCredentials());
        QSignalSpy asked(controller.get(), &StatusController::slackReconnectNeeded);
        QVERIFY(controller->chooseStatus(2));
        QCOMPARE(asked.size(), 0);
        QTRY_COMPARE(asked.size(), 1);
        QTest::qWait(50);
        QVERIFY(slackTexts().isEmpty());
    }

    void disconnectStopsUpdates()
    {
        QSignalSpy connection(controller.get(), &StatusController::slackConnectionChanged);
        controller->disconnectSlack();
        QCOMPARE(connection.size(), 1);
        QVERIFY(!controller->isSlackConnected());
        QVERIFY(!controller->isSlackEnabled());
        QVERIFY(controller->chooseStatus(3));
        QTest::qWait(100);
        QVERIFY(slackTexts().isEmpty());
    }
};

QTEST_MAIN(TestStatusController)
#include "tst_statuscontroller.moc"
