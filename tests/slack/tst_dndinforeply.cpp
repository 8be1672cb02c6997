#include "slack/dndinforeply.h"

#include <QtTest>

Q_DECLARE_METATYPE(SlackReadOutcome::Kind)

// Slack's answers to dnd.info, and when Do Not Disturb is in effect.
class TestDndInfoReply : public QObject
{
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<SlackReadOutcome::Kind>("kind");
        QTest::addColumn<QString>("error");
        // At 1000: whether Do Not Disturb is in effect.
        QTest::addColumn<bool>("inEffect");
        using O = SlackReadOutcome;
        QTest::newRow("off") << QByteArray(R"({"ok":true,"dnd_enabled":false,)"
                                           R"("next_dnd_start_ts":1,"next_dnd_end_ts":2000})")
                             << O::Read << QString() << false;
        QTest::newRow("inside the schedule")
            << QByteArray(R"({"ok":true,"dnd_enabled":true,"next_dnd_start_ts":900,)"
                          R"("next_dnd_end_ts":1100,"snooze_enabled":false})")
            << O::Read << QString() << true;
        QTest::newRow("before the schedule")
            << QByteArray(R"({"ok":true,"dnd_enabled":true,"next_dnd_start_ts":1001,)"
                          R"("next_dnd_end_ts":1100})")
            << O::Read << QString() << false;
        QTest::newRow("at the schedule's end")
            << QByteArray(R"({"ok":true,"dnd_enabled":true,"next_dnd_start_ts":900,)"
                          R"("next_dnd_end_ts":1000})")
            << O::Read << QString() << false;
        QTest::newRow("inside, with the next day's start already given")
            << QByteArray(R"({"ok":true,"dnd_enabled":true,"next_dnd_start_ts":87300,)"
                          R"("next_dnd_end_ts":1100})")
            << O::Read << QString() << true;
        QTest::newRow("snoozed") << QByteArray(R"({"ok":true,"dnd_enabled":false,)"
                                               R"("snooze_enabled":true,"snooze_endtime":1200})")
                                 << O::Read << QString() << true;
        QTest::newRow("snooze over")
            << QByteArray(R"({"ok":true,"dnd_enabled":true,"next_dnd_start_ts":5000,)"
                          R"("next_dnd_end_ts":6000,"snooze_enabled":true,"snooze_endtime":999})")
            << O::Read << QString() << false;
        QTest::newRow("enabled missing") << QByteArray(R"({"ok":true,"snooze_enabled":true})")
                                         << O::Malformed << "dnd_enabled is not a boolean" << false;
        QTest::newRow("enabled as text") << QByteArray(R"({"ok":true,"dnd_enabled":"true"})")
                                         << O::Malformed << "dnd_enabled is not a boolean" << false;
        QTest::newRow("snooze as number")
            << QByteArray(R"({"ok":true,"dnd_enabled":false,"snooze_enabled":1})") << O::Malformed
            << "snooze_enabled is not a boolean" << false;
        QTest::newRow("start as text")
            << QByteArray(R"({"ok":true,"dnd_enabled":true,"next_dnd_start_ts":"900"})")
            << O::Malformed << "next_dnd_start_ts is not a time" << false;
        QTest::newRow("end beyond any time")
            << QByteArray(R"({"ok":true,"dnd_enabled":true,"next_dnd_end_ts":1e300})")
            << O::Malformed << "next_dnd_end_ts is not a time" << false;
        QTest::newRow("snooze end negative")
            << QByteArray(R"({"ok":true,"dnd_enabled":false,"snooze_endtime":-1})") << O::Malformed
            << "snooze_endtime is not a time" << false;
        QTest::newRow("missing_scope")
            << QByteArray(R"({"ok":false,"error":"missing_scope","needed":"dnd:read"})")
            << O::MissingScope << "missing_scope" << false;
        QTest::newRow("not JSON") << QByteArray("{") << O::Unreachable << "unreadable reply"
                                  << false;
    }

    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(SlackReadOutcome::Kind, kind);
        QFETCH(QString, error);
        QFETCH(bool, inEffect);
        const DndInfoReply reply = readDndInfoReply(200, body, QByteArray());
        QCOMPARE(reply.outcome.kind, kind);
        QCOMPARE(reply.outcome.error, error);
        QCOMPARE(reply.dnd.inEffectAt(1000), inEffect);
    }
};

QTEST_APPLESS_MAIN(TestDndInfoReply)
#include "tst_dndinforeply.moc"
