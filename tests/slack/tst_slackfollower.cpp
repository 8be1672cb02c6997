// Following Slack against the local HTTPS stand-in: the workspace's state is
// set as another Slack client would set it, the follower reads it with the
// real network stack, and the real status controller shows what it decides
// and writes to Slack what the user chooses.

#include "control/statuscontroller.h"
#include "hidapi_fake.h"
#include "logcapture.h"
#include "slack/slackfollower.h"
#include "slack/slackstatuspublisher.h"
#include "slackfixture.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const quint64 cipherKey = 0x2323232323232323ULL;
const QString token = QStringLiteral("xoxp-1111-2222-follower-token");
constexpr int networkWaitMs = 20000;

using Reply = FakeSlackServer::Reply;
using Request = FakeSlackServer::Request;

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString path(const Request &request)
{
    return QString::fromLatin1(request.path.split('?').value(0));
}

} // namespace

class TestSlackFollower : public QObject
{
    Q_OBJECT

    std::unique_ptr<SlackFixture> slack;
    std::unique_ptr<StatusController> controller;
    std::unique_ptr<SlackFollower> follower;

    FakeSlackServer &server() { return slack->server(); }

    int count(const char *method) const
    {
        int n = 0;
        for (const Request &request : slack->server().requests())
            n += path(request) == QLatin1String(method);
        return n;
    }

    // The status texts written to Slack, in order.
    QStringList written() const { return slack->server().statusTextsSet(); }

    bool publisherIdle() const
    {
        const SlackStatusPublisher &publisher = controller->slackPublisher();
        return publisher.ownStatuses().size() <= 1 && !publisher.isWaiting() &&
               !publisher.isRefreshing();
    }

    // One whole read: both requests answered and the decision taken.
    void readOnce()
    {
        const int before = count("/api/dnd.info");
        follower->readNow();
        QTRY_VERIFY_WITH_TIMEOUT(count("/api/dnd.info") > before && !follower->isReading(),
                                 networkWaitMs);
    }

    // Runs one step of a sequence: what another Slack client does ("dnd on",
    // "dnd off", "snooze <seconds>", "schedule <from> <to>" in seconds from
    // now, "huddle on", "huddle off", "status <text>|<emoji>", "clear"), what
    // the user does in Nudora ("choose 2", "callstatus 2", "dndchoice 1",
    // "otherchoice 2") and "read".
    void run(const QString &step)
    {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString rest = step.section(QLatin1Char(' '), 1);
        FakeSlackServer::Workspace &space = server().workspace();
        if (verb == QLatin1String("dnd") || verb == QLatin1String("snooze")) {
            space.snoozeEnabled = rest != QLatin1String("off");
            space.snoozeEnd = verb == QLatin1String("snooze") ? now() + rest.toLongLong() : 0;
        } else if (verb == QLatin1String("schedule")) {
            space.dndEnabled = true;
            space.nextDndStart = now() + rest.section(QLatin1Char(' '), 0, 0).toLongLong();
            space.nextDndEnd = now() + rest.section(QLatin1Char(' '), 1, 1).toLongLong();
        } else if (verb == QLatin1String("huddle")) {
            space.huddleState = rest == QLatin1String("on") ? QStringLiteral("in_a_huddle")
                                                            : QStringLiteral("default_unset");
        } else if (verb == QLatin1String("status")) {
            space.statusText = rest.section(QLatin1Char('|'), 0, 0);
            space.statusEmoji = rest.section(QLatin1Char('|'), 1, 1);
        } else if (verb == QLatin1String("clear")) {
            space.statusText.clear();
            space.statusEmoji.clear();
        } else if (verb == QLatin1String("choose")) {
            QVERIFY(controller->chooseStatus(rest.toInt()));
            QTRY_VERIFY_WITH_TIMEOUT(publisherIdle(), networkWaitMs);
        } else if (verb == QLatin1String("callstatus")) {
            controller->setCallStatus(rest.toInt());
        } else if (verb == QLatin1String("dndchoice") || verb == QLatin1String("otherchoice")) {
            choices[verb == QLatin1String("dndchoice") ? 0 : 1] = rest.toInt();
            follower->setChoices({choices[0], choices[1]});
        } else if (verb == QLatin1String("read")) {
            readOnce();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
        }
    }

    int choices[2] = {3, 0};

private slots:
    void initTestCase()
    {
        slack = std::make_unique<SlackFixture>(cipherKey);
        QVERIFY(slack->isValid());
    }

    // Status 1 chosen and written; Slack connected; the follower following
    // with an interval that never comes in a test, unless a test shortens it.
    void init()
    {
        slack->reset();
        HidFake::reset();
        server().serveWorkspace(FakeSlackServer::Workspace());
        controller = std::make_unique<StatusController>(defaultStatuses);
        SlackStatusPublisher::Timing timing;
        timing.minimumInterval = 0ms;
        timing.retryBase = 50ms;
        timing.retryCap = 200ms;
        timing.transferTimeout = 5s;
        controller->slackPublisher().setTiming(timing);
        controller->connectSlack({token, {}, {}});
        QVERIFY(controller->chooseStatus(1));
        QTRY_VERIFY_WITH_TIMEOUT(publisherIdle() && !written().isEmpty(), networkWaitMs);
        choices[0] = 3;
        choices[1] = 0;
        follower = std::make_unique<SlackFollower>(controller->slackPublisher());
        follower->setStatuses(defaultStatuses);
        follower->setChoices({3, 0});
        SlackFollower::Timing reads;
        reads.readInterval = 1h;
        reads.retryBase = 50ms;
        reads.retryCap = 200ms;
        reads.transferTimeout = 5s;
        follower->setTiming(reads);
        connect(follower.get(), &SlackFollower::decisionChanged, controller.get(),
                &StatusController::setSlackDecision);
        follower->setFollowing(true);
        QTRY_VERIFY_WITH_TIMEOUT(count("/api/dnd.info") == 1 && !follower->isReading(),
                                 networkWaitMs);
    }

    void cleanup()
    {
        follower.reset();
        controller.reset();
    }

    void sequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("reason");
        // Everything written to Slack after the first "Available".
        QTest::addColumn<QStringList>("writes");

        QTest::newRow("the phone sets Do Not Disturb")
            << QStringList{"dnd on", "read"} << "Do Not Disturb"
            << "Slack" << QStringList();
        QTest::newRow("the snooze ends: back to the status before")
            << QStringList{"choose 2", "snooze 1", "read", "snooze off", "read"} << "Busy"
            << "User" << QStringList{"Busy"};
        QTest::newRow("inside the schedule's window")
            << QStringList{"schedule -60 60", "read"} << "Do Not Disturb"
            << "Slack" << QStringList();
        QTest::newRow("before the schedule's window")
            << QStringList{"schedule 60 120", "read"} << "Available"
            << "User" << QStringList();
        QTest::newRow("Do Not Disturb with another choice")
            << QStringList{"dndchoice 2", "dnd on", "read"} << "Busy"
            << "Slack" << QStringList();
        QTest::newRow("a huddle with During calls set")
            << QStringList{"callstatus 2", "huddle on", "read"} << "Busy"
            << "Call" << QStringList();
        QTest::newRow("the huddle ends")
            << QStringList{"callstatus 2", "huddle on", "read", "huddle off", "read"} << "Available"
            << "User" << QStringList();
        QTest::newRow("a huddle with change nothing for calls")
            << QStringList{"huddle on", "read"} << "Available"
            << "User" << QStringList();
        QTest::newRow("the calendar's status, change nothing")
            << QStringList{"status In a meeting|:calendar:", "read"} << "Available"
            << "User" << QStringList();
        QTest::newRow("the calendar's status, status 2")
            << QStringList{"otherchoice 2", "status In a meeting|:calendar:", "read"} << "Busy"
            << "Slack" << QStringList();
        QTest::newRow("the calendar's status, status 3")
            << QStringList{"otherchoice 3", "status In a meeting|:calendar:", "read"}
            << "Do Not Disturb"
            << "Slack" << QStringList();
        QTest::newRow("the calendar's status ends")
            << QStringList{"otherchoice 3", "status In a meeting|:calendar:", "read", "clear",
                           "read"}
            << "Available"
            << "User" << QStringList();
        QTest::newRow("Nudora's Busy set from the phone")
            << QStringList{"status Busy|:face_with_monocle:", "read", "read"} << "Busy"
            << "Slack" << QStringList();
        QTest::newRow("a click while Slack says DND wins until Slack changes")
            << QStringList{"dnd on", "read", "choose 2", "read"} << "Busy"
            << "User" << QStringList{"Busy"};
        QTest::newRow("Slack's next change wins over the click")
            << QStringList{"dnd on",  "read", "choose 2", "read",
                           "dnd off", "read", "dnd on",   "read"}
            << "Do Not Disturb"
            << "Slack" << QStringList{"Busy"};
        QTest::newRow("Nudora's own writes are not read back")
            << QStringList{"otherchoice 3", "choose 2", "read", "choose 1", "read"} << "Available"
            << "User" << QStringList{"Busy", "Available"};
    }

    void sequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        QFETCH(QString, reason);
        QFETCH(QStringList, writes);
        for (const QString &step : steps)
            run(step);
        QCOMPARE(controller->shownStatus().name, shown);
        QCOMPARE(QString::fromLatin1(QMetaEnum::fromType<StatusController::Reason>().valueToKey(
                     int(controller->reason()))),
                 reason);
        QTest::qWait(50);
        QCOMPARE(written().mid(1), writes);
    }

    // A read that Slack answered before an update and that arrives after it
    // is not taken for a change in Slack.
    void readCrossingAnUpdate()
    {
        bool hold = true;
        server().setResponder([&hold](const Request &request, Reply &reply) {
            if (!hold || path(request) != QLatin1String("/api/users.profile.get"))
                return false;
            hold = false;
            reply = Reply::hang();
            return true;
        });
        follower->readNow();
        QTRY_COMPARE_WITH_TIMEOUT(count("/api/users.profile.get"), 2, networkWaitMs);
        QVERIFY(controller->chooseStatus(2));
        QTRY_VERIFY_WITH_TIMEOUT(publisherIdle() && written().size() == 2, networkWaitMs);
        // The held read answers with the state from before the update.
        server().setDefaultReply(Reply::json(
            R"({"ok":true,"profile":{"status_text":"Available","status_emoji":":wave:"}})"));
        server().answerHeld();
        QTRY_VERIFY_WITH_TIMEOUT(count("/api/dnd.info") == 2 && !follower->isReading(),
                                 networkWaitMs);
        QCOMPARE(int(follower->decision().kind), int(SlackDecision::Nothing));
        QCOMPARE(controller->shownStatus().name, QStringLiteral("Busy"));
        QCOMPARE(controller->reason(), StatusController::Reason::User);
        QCOMPARE(written(), QStringList({"Available", "Busy"}));
    }

    // Reads come by themselves every interval, and stop with following.
    void readsEveryIntervalWhileFollowing()
    {
        SlackFollower::Timing reads;
        reads.readInterval = 100ms;
        follower->setTiming(reads);
        QTRY_VERIFY_WITH_TIMEOUT(count("/api/dnd.info") >= 4, networkWaitMs);
        QCOMPARE(count("/api/users.profile.get"), count("/api/dnd.info"));
        server().workspace().snoozeEnabled = true;
        QTRY_COMPARE_WITH_TIMEOUT(controller->shownStatus().name, QStringLiteral("Do Not Disturb"),
                                  networkWaitMs);
        follower->setFollowing(false);
        QVERIFY(!follower->isBusy());
        const int requests = server().requests().size();
        QTest::qWait(400);
        QCOMPARE(server().requests().size(), requests);
        // Away, the decision stays; the light is the controller's.
        QCOMPARE(controller->reason(), StatusController::Reason::Slack);
    }

    // A token without the reading scopes: one request, a problem to show,
    // no loop; a new sign-in tries again.
    void missingScopeStopsReading()
    {
        SlackFollower::Timing reads;
        reads.readInterval = 50ms;
        reads.retryBase = 50ms;
        follower->setTiming(reads);
        server().setResponder([](const Request &request, Reply &reply) {
            if (path(request) != QLatin1String("/api/users.profile.get"))
                return false;
            reply = Reply::json(
                R"({"ok":false,"error":"missing_scope","needed":"users.profile:read"})");
            return true;
        });
        LogCapture log;
        QSignalSpy problems(follower.get(), &SlackFollower::problemChanged);
        follower->readNow();
        QTRY_COMPARE_WITH_TIMEOUT(follower->problem(), SlackFollower::Problem::MissingScope,
                                  networkWaitMs);
        const int requests = server().requests().size();
        QTest::qWait(300);
        QCOMPARE(server().requests().size(), requests);
        QVERIFY(!follower->isBusy());
        QCOMPARE(problems.size(), 1);
        QVERIFY(log.contains("Slack does not allow Nudora to read the status"));

        server().setResponder(nullptr);
        readOnce();
        QCOMPARE(follower->problem(), SlackFollower::Problem::None);
    }

    // A 429 on a read pauses the reads only: a click meanwhile reaches Slack
    // at once and the buttons are not paused.
    void rateLimitedReadLeavesClicksAlone()
    {
        SlackFollower::Timing reads;
        reads.readInterval = 1h;
        follower->setTiming(reads);
        server().enqueue(Reply::rateLimit("1"));
        QElapsedTimer clock;
        clock.start();
        follower->readNow();
        QTRY_VERIFY_WITH_TIMEOUT(count("/api/users.profile.get") == 2 && !follower->isReading(),
                                 networkWaitMs);
        QVERIFY(follower->isBusy());
        QVERIFY(controller->chooseStatus(2));
        QVERIFY(!controller->isSlackPaused());
        QTRY_VERIFY_WITH_TIMEOUT(publisherIdle() && written().size() == 2, networkWaitMs);
        QVERIFY(server().requests().last().accepted);
        QCOMPARE(count("/api/users.profile.get"), 2);
        QTRY_COMPARE_WITH_TIMEOUT(count("/api/dnd.info"), 2, networkWaitMs);
        QVERIFY(clock.elapsed() >= 1000);
        QVERIFY(!controller->isSlackPaused());
        QCOMPARE(controller->shownStatus().name, QStringLiteral("Busy"));
    }

    // Slack unreachable: the last decision stays, one problem for many
    // attempts, and the reads recover.
    void unreachableKeepsTheLastState()
    {
        server().workspace().snoozeEnabled = true;
        readOnce();
        QCOMPARE(controller->shownStatus().name, QStringLiteral("Do Not Disturb"));
        QSignalSpy problems(follower.get(), &SlackFollower::problemChanged);
        server().setResponder([](const Request &request, Reply &reply) {
            if (path(request) != QLatin1String("/api/users.profile.get"))
                return false;
            reply = Reply::json("oops", 503);
            return true;
        });
        follower->readNow();
        QTRY_VERIFY_WITH_TIMEOUT(count("/api/users.profile.get") >= 5, networkWaitMs);
        QCOMPARE(follower->problem(), SlackFollower::Problem::Unreachable);
        QCOMPARE(problems.size(), 1);
        QCOMPARE(controller->shownStatus().name, QStringLiteral("Do Not Disturb"));
        server().setResponder(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(follower->problem(), SlackFollower::Problem::None, networkWaitMs);
    }

    // Replies not as Slack documents them are ignored with a warning.
    void malformedRepliesAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no profile") << QByteArray(R"({"ok":true})");
        QTest::newRow("wrong types")
            << QByteArray(R"({"ok":true,"profile":{"status_text":1,"status_emoji":[]}})");
        QTest::newRow("huge") << QByteArray(R"({"ok":true,"pad":")") +
                                     QByteArray(largestReadReplyBytes + 10, 'x') +
                                     QByteArray(R"("})");
    }

    void malformedRepliesAreIgnored()
    {
        QFETCH(QByteArray, body);
        server().workspace().snoozeEnabled = true;
        readOnce();
        QCOMPARE(controller->shownStatus().name, QStringLiteral("Do Not Disturb"));
        server().workspace().snoozeEnabled = false;
        server().enqueue(Reply::json(body));
        LogCapture log;
        follower->readNow();
        QTRY_VERIFY_WITH_TIMEOUT(!follower->isReading() && count("/api/users.profile.get") == 3,
                                 networkWaitMs);
        QVERIFY(log.contains("was ignored"));
        QCOMPARE(controller->shownStatus().name, QStringLiteral("Do Not Disturb"));
        QCOMPARE(follower->problem(), SlackFollower::Problem::None);
    }

    // A rotating token that expires between reads is refreshed by the
    // publisher, and the reads go on with the new one; so after token_expired.
    void expiringTokenIsRefreshed_data()
    {
        QTest::addColumn<bool>("refusedFirst");
        QTest::newRow("expires within the margin") << false;
        QTest::newRow("refused as expired") << true;
    }

    void expiringTokenIsRefreshed()
    {
        QFETCH(bool, refusedFirst);
        const QString oldToken = QStringLiteral("xoxe.xoxp-1-old-rotating");
        const QString newToken = QStringLiteral("xoxe.xoxp-1-new-rotating");
        SlackCredentials credentials{
            oldToken, QStringLiteral("xoxe-1-old-refresh"),
            QDateTime::currentDateTimeUtc().addSecs(refusedFirst ? 3600 : 60)};
        controller->connectSlack(credentials);
        server().setResponder([&](const Request &request, Reply &reply) {
            if (path(request) == QLatin1String("/api/oauth.v2.access")) {
                reply = Reply::json(QJsonDocument(QJsonObject{{"ok", true},
                                                              {"access_token", newToken},
                                                              {"refresh_token", "xoxe-1-new"},
                                                              {"expires_in", 43200}})
                                        .toJson(QJsonDocument::Compact));
                return true;
            }
            if (request.header("Authorization") == "Bearer " + oldToken.toUtf8()) {
                reply = Reply::json(R"({"ok":false,"error":"token_expired"})");
                return true;
            }
            return false;
        });
        QSignalSpy refreshed(&controller->slackPublisher(),
                             &SlackStatusPublisher::credentialsRefreshed);
        server().workspace().snoozeEnabled = true;
        const int before = count("/api/dnd.info");
        follower->readNow();
        QTRY_VERIFY_WITH_TIMEOUT(count("/api/dnd.info") > before && !follower->isReading(),
                                 networkWaitMs);
        QCOMPARE(refreshed.size(), 1);
        QCOMPARE(count("/api/oauth.v2.access"), 1);
        QCOMPARE(server().requests().last().header("Authorization"), "Bearer " + newToken.toUtf8());
        QCOMPARE(controller->shownStatus().name, QStringLiteral("Do Not Disturb"));
        QCOMPARE(follower->problem(), SlackFollower::Problem::None);
    }

    // A revoked token stops the reads with a problem to show.
    void revokedTokenStopsReading()
    {
        server().enqueue(Reply::json(R"({"ok":false,"error":"token_revoked"})"));
        follower->readNow();
        QTRY_COMPARE_WITH_TIMEOUT(follower->problem(), SlackFollower::Problem::TokenRefused,
                                  networkWaitMs);
        QVERIFY(!follower->isBusy());
    }
};

QTEST_MAIN(TestSlackFollower)
#include "tst_slackfollower.moc"
