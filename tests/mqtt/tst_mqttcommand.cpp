// Commands received on <prefix>/set read by the rules of --status and
// --color, and payloads that are never commands.

#include "mqtt/mqttcommand.h"

#include <QtTest>

// Feeds raw payloads to parseMqttCommand and checks all it returns: the kind, the status number,
// the colour and the problem text. parse_data() fills a table whose columns parse() fetches by
// name, so names and types must agree in both; declaring the metatype is what lets a Kind stand in
// a column. A last test uses its own list of statuses, for names the default list does not have.
Q_DECLARE_METATYPE(MqttCommand::Kind)

class TestMqttCommand : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<MqttCommand::Kind>("kind");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("color");
        using Kind = MqttCommand::Kind;
        QTest::newRow("number") << QByteArray("3") << Kind::Status << 3 << QString();
        QTest::newRow("name") << QByteArray("Busy") << Kind::Status << 2 << QString();
        QTest::newRow("name in any case")
            << QByteArray("dO NOT disturb") << Kind::Status << 3 << QString();
        // QColor::name() gives lower case, so the expected text differs from the payload here.
        QTest::newRow("colour") << QByteArray("#FF8000") << Kind::Color << 0 << "#ff8000";
        QTest::newRow("number 0") << QByteArray("0") << Kind::Invalid << 0 << QString();
        QTest::newRow("number 4") << QByteArray("4") << Kind::Invalid << 0 << QString();
        QTest::newRow("number 02") << QByteArray("02") << Kind::Invalid << 0 << QString();
        QTest::newRow("spaces kept") << QByteArray(" Busy") << Kind::Invalid << 0 << QString();
        QTest::newRow("empty") << QByteArray() << Kind::Invalid << 0 << QString();
        QTest::newRow("blank") << QByteArray(" ") << Kind::Invalid << 0 << QString();
        QTest::newRow("colour without #")
            << QByteArray("ff8000") << Kind::Invalid << 0 << QString();
        QTest::newRow("named colour") << QByteArray("red") << Kind::Invalid << 0 << QString();
        QTest::newRow("#rgb") << QByteArray("#f80") << Kind::Invalid << 0 << QString();
        // One byte shorter than the row below, so the two rows stand on either side of a length of
        // 256.
        QTest::newRow("256 bytes") << QByteArray(255, ' ') + "x" << Kind::Invalid << 0 << QString();
        QTest::newRow("257 bytes") << QByteArray(257, '1') << Kind::Invalid << 0 << QString();
        QTest::newRow("not UTF-8") << QByteArray("Bus\xff") << Kind::Invalid << 0 << QString();
        // C1 A2 would decode to 0x62, the letter b, which UTF-8 must write as one byte.
        QTest::newRow("overlong") << QByteArray("\xc1\xa2") << Kind::Invalid << 0 << QString();
        // ED A0 80 would decode to U+D800, half of a surrogate pair and no character by itself.
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << Kind::Invalid << 0 << QString();
        // The explicit length keeps the NUL; without it the array would end before it and hold a
        // valid colour.
        QTest::newRow("NUL after a colour")
            << QByteArray("#ff8000\0", 8) << Kind::Invalid << 0 << QString();
        QTest::newRow("NUL after a number")
            << QByteArray("2\0x", 3) << Kind::Invalid << 0 << QString();
        QTest::newRow("cut short") << QByteArray("\xe2\x82") << Kind::Invalid << 0 << QString();
    }

    void parse()
    {
        QFETCH(QByteArray, payload);
        QFETCH(MqttCommand::Kind, kind);
        QFETCH(int, number);
        QFETCH(QString, color);
        const MqttCommand command = parseMqttCommand(payload, defaultStatuses);
        QCOMPARE(command.kind, kind);
        QCOMPARE(command.number, number);
        // name() of an invalid colour is "#000000", which would look like black, hence the empty
        // string instead.
        QCOMPARE(command.color.isValid() ? command.color.name() : QString(), color);
        // A problem text comes with Invalid and with no other kind.
        QCOMPARE(command.problem.isEmpty(), kind != MqttCommand::Kind::Invalid);
    }

    // A name in another script and a name equal to another's.
    void namesBeyondAscii()
    {
        // Numbers count from 1, so Précis is 1, Lunch 2 and lunch 3.
        const StatusArray statuses{Status(QStringLiteral("Précis"), Qt::red, QString()),
                                   Status(QStringLiteral("Lunch"), Qt::green, QString()),
                                   Status(QStringLiteral("lunch"), Qt::blue, QString())};
        QCOMPARE(parseMqttCommand(QByteArray("PRÉCIS"), statuses).number, 1);
        // LUNCH equals both 2 and 3 when case is ignored; the first in the list wins.
        QCOMPARE(parseMqttCommand(QByteArray("LUNCH"), statuses).number, 2);
    }
};

QTEST_GUILESS_MAIN(TestMqttCommand)
#include "tst_mqttcommand.moc"
