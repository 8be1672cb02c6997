#include "status/status.h"

#include <QDataStream>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray streamed(const Status &status, QDataStream::Version version = QDataStream::Qt_5_15)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(version);
    stream << status;
    return bytes;
}

QByteArray utf16BigEndian(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() >> 8));
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return bytes;
}

QByteArray quint32Bytes(quint32 value)
{
    return QByteArray::fromHex(QByteArray::number(value, 16).rightJustified(8, '0'));
}

} // namespace

class TestStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerStatusType(); }

    void defaultConstructedIsEmptyWhite()
    {
        const Status status;
        QVERIFY(status.name.isEmpty());
        QVERIFY(!status.name.isNull());
        QVERIFY(!status.slackEmoji.isNull());
        QCOMPARE(status.color, QColor(255, 255, 255));
    }

    void defaultTable()
    {
        QCOMPARE(defaultStatuses.size(), size_t(3));
        QCOMPARE(defaultStatuses[0].name, QStringLiteral("Available"));
        QCOMPARE(defaultStatuses[0].color, QColor(0, 255, 0));
        QCOMPARE(defaultStatuses[0].slackEmoji, QStringLiteral(":wave:"));
        QCOMPARE(defaultStatuses[1].name, QStringLiteral("Busy"));
        QCOMPARE(defaultStatuses[1].color, QColor(255, 255, 0));
        QCOMPARE(defaultStatuses[1].slackEmoji, QStringLiteral(":face_with_monocle:"));
        QCOMPARE(defaultStatuses[2].name, QStringLiteral("Do Not Disturb"));
        QCOMPARE(defaultStatuses[2].color, QColor(255, 0, 0));
        QCOMPARE(defaultStatuses[2].slackEmoji, QStringLiteral(":no_entry_sign:"));
        for (const Status &status : defaultStatuses)
            QCOMPARE(status.color.alpha(), 255);
    }

    void streamBytesOfDefaultStatus_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("Qt_4_0") << int(QDataStream::Qt_4_0);
        QTest::newRow("Qt_5_15") << int(QDataStream::Qt_5_15);
    }

    void streamBytesOfDefaultStatus()
    {
        QFETCH(int, version);
        const QByteArray expected = QByteArray::fromHex("00000000"
                                                        "01"
                                                        "ffffffffffffffff0000"
                                                        "00000000");
        QCOMPARE(streamed(Status(), QDataStream::Version(version)), expected);
        QCOMPARE(expected.size(), 19);
    }

    void streamBytesOfFirstDefault()
    {
        const QByteArray expected = quint32Bytes(18) + utf16BigEndian(QStringLiteral("Available")) +
                                    QByteArray::fromHex("01ffff0000ffff00000000") +
                                    quint32Bytes(12) + utf16BigEndian(QStringLiteral(":wave:"));
        QCOMPARE(streamed(defaultStatuses[0]), expected);
    }

    void roundTrip_data()
    {
        QTest::addColumn<Status>("status");
        QTest::newRow("empty texts")
            << Status(QString(QLatin1String("")), QColor(1, 2, 3), QString(QLatin1String("")));
        QTest::newRow("non-ASCII") << Status(QStringLiteral("Réunion à l'été"), QColor(10, 200, 30),
                                             QStringLiteral(":fr:"));
        QTest::newRow("emoji") << Status(QStringLiteral("Lunch \U0001F354 & more"), QColor(0, 0, 0),
                                         QStringLiteral(":+1:"));
        QTest::newRow("translucent")
            << Status(QStringLiteral("Ghost"), QColor(12, 34, 56, 78), QStringLiteral(":ghost:"));
        QTest::newRow("hsv colour") << Status(QStringLiteral("Hue"), QColor::fromHsv(200, 100, 50),
                                              QStringLiteral(":art:"));
        QTest::newRow("16-bit components")
            << Status(QStringLiteral("Fine"), QColor::fromRgba64(1, 65534, 257, 65535),
                      QStringLiteral(":x:"));
    }

    void roundTrip()
    {
        QFETCH(Status, status);
        QByteArray bytes = streamed(status);
        QDataStream in(&bytes, QIODevice::ReadOnly);
        in.setVersion(QDataStream::Qt_5_15);
        Status read(QStringLiteral("x"), Qt::blue, QStringLiteral("y"));
        in >> read;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(read.name, status.name);
        QCOMPARE(read.slackEmoji, status.slackEmoji);
        QCOMPARE(read.color.spec(), status.color.spec());
        QCOMPARE(read.color.rgba64(), status.color.rgba64());
        QCOMPARE(read.color, status.color);
        QCOMPARE(read.name.isNull(), false);
    }

    // A value that is cut short or corrupt leaves the status as it was and the
    // stream in an error state; a complete one is read whole.
    void damagedStreamLeavesStatusUntouched_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable");
        const QByteArray whole = streamed(defaultStatuses[0]);
        const QByteArray name = quint32Bytes(4) + utf16BigEndian(QStringLiteral("Hi"));
        const QByteArray emoji = quint32Bytes(0);
        const auto color = [](const char *spec) {
            return QByteArray::fromHex(spec) + QByteArray::fromHex("ffff00000000ffff0000");
        };
        QTest::newRow("complete") << whole << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("in the name length") << whole.left(3) << false;
        QTest::newRow("in the name") << whole.left(11) << false;
        QTest::newRow("before the colour") << whole.left(22) << false;
        QTest::newRow("in the colour") << whole.left(27) << false;
        QTest::newRow("before the emoji code") << whole.left(33) << false;
        QTest::newRow("in the emoji code") << whole.left(whole.size() - 1) << false;
        QTest::newRow("huge name length") << quint32Bytes(0x7FFFFFF0) + whole.mid(4) << false;
        QTest::newRow("odd name length") << quint32Bytes(3) + whole.mid(4) << false;
        QTest::newRow("invalid colour") << name + color("00") + emoji << true;
        QTest::newRow("extended RGB colour") << name + color("05") + emoji << true;
        QTest::newRow("unknown colour spec 6") << name + color("06") + emoji << false;
        QTest::newRow("unknown colour spec 127") << name + color("7f") + emoji << false;
        QTest::newRow("negative colour spec") << name + color("ff") + emoji << false;
    }

    void damagedStreamLeavesStatusUntouched()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_5_15);
        const Status before(QStringLiteral("Before"), QColor(1, 2, 3), QStringLiteral(":b:"));
        Status read = before;
        in >> read;
        QCOMPARE(in.status() == QDataStream::Ok, readable);
        if (readable) {
            QVERIFY(read.name != before.name);
            // What was read writes back to the same bytes.
            QCOMPARE(streamed(read), bytes);
            return;
        }
        QCOMPARE(read.name, before.name);
        QCOMPARE(read.color, before.color);
        QCOMPARE(read.slackEmoji, before.slackEmoji);
    }

    // Fails unless the type is registered as "Status" with both stream operators.
    void roundTripThroughSettingsFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        const Status status(QStringLiteral("Deep \"work\" & focus"), QColor(12, 34, 56),
                            QStringLiteral(":brain:"));
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("status1"), QVariant::fromValue(status));
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("[General]"));
        QVERIFY(text.contains("status1=@Variant("));
        QVERIFY(text.contains("Status"));

        QSettings settings(path, QSettings::IniFormat);
        const QVariant value = settings.value(QStringLiteral("status1"));
        QCOMPARE(value.userType(), qMetaTypeId<Status>());
        QCOMPARE(QString::fromLatin1(value.typeName()), QStringLiteral("Status"));
        const Status read = value.value<Status>();
        QCOMPARE(read.name, status.name);
        QCOMPARE(read.color, status.color);
        QCOMPARE(read.slackEmoji, status.slackEmoji);
    }
};

QTEST_GUILESS_MAIN(TestStatus)
#include "tst_status.moc"
