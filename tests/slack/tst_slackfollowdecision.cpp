#include "slack/slackfollowdecision.h"

#include <QtTest>

// What Slack's state asks the light to show, rule by rule.
class TestSlackFollowDecision : public QObject
{
    Q_OBJECT

private slots:
    void decisions_data()
    {
        // Slack's state: "dnd" (in effect at 1000), "huddle", "status <text>|<emoji>"
        // (with "@<expiration>" after it), any of them, space-free words joined by ";".
        QTest::addColumn<QString>("slack");
        // The texts of Nudora's own writes.
        QTest::addColumn<QStringList>("own");
        QTest::addColumn<int>("dndChoice");
        QTest::addColumn<int>("otherChoice");
        // "nothing", "huddle" or the status number.
        QTest::addColumn<QString>("decision");

        QTest::newRow("nothing set") << "" << QStringList() << 3 << 0 << "nothing";
        QTest::newRow("DND: the chosen status") << "dnd" << QStringList() << 3 << 0 << "3";
        QTest::newRow("DND with another choice") << "dnd" << QStringList() << 1 << 0 << "1";
        QTest::newRow("DND beats a huddle") << "dnd;huddle" << QStringList() << 2 << 0 << "2";
        QTest::newRow("DND with change nothing lets a huddle decide")
            << "dnd;huddle" << QStringList() << 0 << 0 << "huddle";
        QTest::newRow("DND with change nothing and no other state")
            << "dnd" << QStringList() << 0 << 0 << "nothing";
        QTest::newRow("a huddle beats a status")
            << "huddle;status:Busy|:face_with_monocle:" << QStringList() << 3 << 0 << "huddle";
        QTest::newRow("Nudora's Busy set elsewhere")
            << "status:Busy|:face_with_monocle:" << QStringList{"Available"} << 3 << 0 << "2";
        QTest::newRow("Nudora's own Busy read back")
            << "status:Busy|:face_with_monocle:" << QStringList{"Busy"} << 3 << 2 << "nothing";
        QTest::newRow("an older write read while a newer is in flight")
            << "status:Available|:wave:" << QStringList{"Available", "Busy"} << 3 << 2 << "nothing";
        QTest::newRow("Nudora's text with another emoji is another status")
            << "status:Busy|:calendar:" << QStringList() << 3 << 1 << "1";
        QTest::newRow("a calendar status, change nothing")
            << "status:In_a_meeting|:calendar:" << QStringList() << 3 << 0 << "nothing";
        QTest::newRow("a calendar status, status 2")
            << "status:In_a_meeting|:calendar:" << QStringList() << 3 << 2 << "2";
        QTest::newRow("an emoji alone is a status")
            << "status:|:calendar:" << QStringList() << 3 << 3 << "3";
        QTest::newRow("an expired status is none")
            << "status:In_a_meeting|:calendar:@1000" << QStringList() << 3 << 2 << "nothing";
        QTest::newRow("a status expiring later")
            << "status:In_a_meeting|:calendar:@1001" << QStringList() << 3 << 2 << "2";
    }

    void decisions()
    {
        QFETCH(QString, slack);
        QFETCH(QStringList, own);
        QFETCH(int, dndChoice);
        QFETCH(int, otherChoice);
        QFETCH(QString, decision);

        SlackProfileState profile;
        SlackDndState dnd;
        for (const QString &part : slack.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (part == QLatin1String("dnd")) {
                dnd.snoozeEnabled = true;
                dnd.snoozeEnd = 2000;
            } else if (part == QLatin1String("huddle")) {
                profile.inHuddle = true;
            } else {
                QString rest = part.mid(7);
                const int at = rest.indexOf(QLatin1Char('@'));
                if (at >= 0) {
                    profile.statusExpiration = rest.mid(at + 1).toLongLong();
                    rest.truncate(at);
                }
                profile.statusText = rest.section(QLatin1Char('|'), 0, 0).replace('_', ' ');
                profile.statusEmoji = rest.section(QLatin1Char('|'), 1);
            }
        }
        QList<Status> ownWrites;
        for (const QString &name : own) {
            for (const Status &status : defaultStatuses) {
                if (status.name == name)
                    ownWrites.append(status);
            }
        }
        const SlackDecision result = decideFromSlack(profile, dnd, 1000, defaultStatuses, ownWrites,
                                                     {dndChoice, otherChoice});
        const QString text = result.kind == SlackDecision::Nothing ? QStringLiteral("nothing")
                             : result.kind == SlackDecision::Huddle
                                 ? QStringLiteral("huddle")
                                 : QString::number(result.status);
        QCOMPARE(text, decision);
    }
};

QTEST_APPLESS_MAIN(TestSlackFollowDecision)
#include "tst_slackfollowdecision.moc"
