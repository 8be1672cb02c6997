#include "crypto/tokencipher.h"
#include "settingsfolder.h"
#include "settings/settingsformat.h"
#include "settings/settingsstore.h"
#include "testfiles.h"
#include "teststatuses.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

// The fixtures were written by real runs of the Qt 5 and the Qt 6 build: the
// application's first start in an empty folder (first-start-*.ini), and the
// statuses and token below stored by this test (customised-*.ini).
const QString fixtureDir = QStringLiteral(NUDORA_TEST_DATA_DIR "/portability/");
const QStringList builds = {QStringLiteral("qt5"), QStringLiteral("qt6")};

// The token of the customised fixtures, enciphered with the default build key.
constexpr quint64 fixtureKey = 0x4E75646F72614B31ull;
const QString fixtureToken = QStringLiteral("xoxp-1234-5678-portable");

// Statuses that use what the stream form can carry: text beyond Latin-1, an
// empty and a null text, colours of other specifications, a translucent one.
const StatusArray customised = {
    Status(QStringLiteral("Im Gespräch ☕"), QColor::fromHsv(200, 128, 64),
           QStringLiteral(":coffee:")),
    Status(QStringLiteral("Ελεύθερος"), QColor(10, 20, 30, 40), QLatin1String("")),
    Status(QString(), QColor::fromRgbF(0.5, 0.25, 1.0), QStringLiteral(":zzz:")),
};

QByteArray fixture(const QString &name)
{
    const QByteArray bytes = readFile(fixtureDir + name);
    if (bytes.isEmpty())
        qFatal("missing fixture %s", qPrintable(name));
    return bytes;
}

// Keeps what this build wrote in the test's working folder, for a look or a
// new fixture; returns the path. Called whether or not the bytes agree.
QString keepWritten(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir::current().filePath(QStringLiteral("written-") + name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

Q_DECLARE_METATYPE(StatusArray)

// settings.ini moves between the Qt 5 and the Qt 6 build unchanged: each
// build writes the same bytes and reads the other's file exactly.
class TestSettingsPortability : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SettingsFolder> folder;

    void placeFixture(const QString &name)
    {
        QFile file(settingsFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(fixture(name)) > 0);
    }

    static void addFixtureRows(const QString &kind)
    {
        QTest::addColumn<QString>("fixtureName");
        for (const QString &build : builds)
            QTest::newRow(qPrintable(build)) << QStringLiteral("%1-%2.ini").arg(kind, build);
    }

private slots:
    void init()
    {
        folder = std::make_unique<SettingsFolder>();
        QVERIFY(folder->isValid());
    }

    void cleanup() { folder.reset(); }

    void firstStartWritesTheSameBytes_data() { addFixtureRows(QStringLiteral("first-start")); }

    void firstStartWritesTheSameBytes()
    {
        QFETCH(QString, fixtureName);
        SettingsStore store(settingsFilePath());
        QCOMPARE(store.ensureDefaultStatuses(), SettingsResults(3, SettingsResult::Ok));
        const QByteArray written = readFile(settingsFilePath());
        QVERIFY2(written == fixture(fixtureName),
                 qPrintable(keepWritten(QStringLiteral("first-start.ini"), written)));
    }

    void customisedFileHasTheSameBytes_data() { addFixtureRows(QStringLiteral("customised")); }

    // The token's random byte differs from run to run, so the token text is
    // taken from the fixture; the statuses are written here.
    void customisedFileHasTheSameBytes()
    {
        QFETCH(QString, fixtureName);
        const QString tokenText = QSettings(fixtureDir + fixtureName, QSettings::IniFormat)
                                      .value(QStringLiteral("token"))
                                      .toString();
        QVERIFY(!tokenText.isEmpty());

        SettingsStore store(settingsFilePath());
        QCOMPARE(store.saveStatuses(customised), SettingsResults(3, SettingsResult::Ok));
        QCOMPARE(store.setValue(QStringLiteral("token"), tokenText), SettingsResult::Ok);
        const QByteArray written = readFile(settingsFilePath());
        QVERIFY2(written == fixture(fixtureName),
                 qPrintable(keepWritten(QStringLiteral("customised.ini"), written)));
    }

    void readsTheFileOfEitherBuild_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<StatusArray>("expected");
        QTest::addColumn<QString>("expectedToken");
        for (const QString &build : builds) {
            QTest::newRow(qPrintable(QStringLiteral("first start, ") + build))
                << QStringLiteral("first-start-%1.ini").arg(build) << defaultStatuses << QString();
            QTest::newRow(qPrintable(QStringLiteral("customised, ") + build))
                << QStringLiteral("customised-%1.ini").arg(build) << customised << fixtureToken;
        }
    }

    void readsTheFileOfEitherBuild()
    {
        QFETCH(QString, fixtureName);
        QFETCH(StatusArray, expected);
        QFETCH(QString, expectedToken);
        placeFixture(fixtureName);
        SettingsStore store(settingsFilePath());
        QVERIFY(hasAllStatusKeys(settingsFilePath()));
        const StatusArray loaded = store.loadStatuses();
        for (int index = 0; index < 3; ++index)
            QVERIFY2(sameStatus(loaded[index], expected[index]), qPrintable(loaded[index].name));
        const QString tokenText = store.value(QStringLiteral("token")).toString();
        QCOMPARE(TokenCipher(fixtureKey).decipherToText(tokenText), expectedToken);

        // A start on the file changes nothing in it.
        QVERIFY(store.ensureDefaultStatuses().isEmpty());
        QCOMPARE(readFile(settingsFilePath()), fixture(fixtureName));
    }

    // QSettings streams a stored variant at Qt_4_0 in both builds: the
    // user-type code 127, the type name with its terminating zero, then the
    // status in its own stream form.
    void storedVariantForm()
    {
        QByteArray streamed;
        {
            QDataStream stream(&streamed, QIODevice::WriteOnly);
            stream.setVersion(storedValueStreamVersion);
            stream << QVariant::fromValue(defaultStatuses[0]);
        }
        QByteArray expected = QByteArray::fromHex("0000007f00000007") + QByteArray("Status", 7);
        {
            QDataStream stream(&expected, QIODevice::WriteOnly | QIODevice::Append);
            stream.setVersion(storedValueStreamVersion);
            stream << defaultStatuses[0];
        }
        QCOMPARE(streamed, expected);
    }

    // Plain text values are UTF-8 in the file under both builds, written and
    // read.
    void plainTextIsUtf8()
    {
        const QString text = QStringLiteral("Grüße ☕");
        const QByteArray file = QByteArray("[General]\nnote=") + text.toUtf8() + '\n';
        {
            SettingsStore store(settingsFilePath());
            QCOMPARE(store.setValue(QStringLiteral("note"), text), SettingsResult::Ok);
        }
        QCOMPARE(readFile(settingsFilePath()), file);

        const QString other = QDir(folder->path()).filePath(QStringLiteral("other.ini"));
        QFile otherFile(other);
        QVERIFY(otherFile.open(QIODevice::WriteOnly));
        QCOMPARE(otherFile.write(file), qint64(file.size()));
        otherFile.close();
        QCOMPARE(SettingsStore(other).value(QStringLiteral("note")).toString(), text);
    }
};

QTEST_GUILESS_MAIN(TestSettingsPortability)
#include "tst_settingsportability.moc"
