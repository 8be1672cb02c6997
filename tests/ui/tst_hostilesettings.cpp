#include "hidapi_fake.h"
#include "modalanswerer.h"
#include "settings/inilines.h"
#include "settings/settingsstore.h"
#include "testfiles.h"
#include "teststatuses.h"
#include "widgettesthelpers.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {

const QString fixtureDirectory = QStringLiteral(NUDORA_TEST_DATA_DIR "/settings/");

} // namespace

// The window started on damaged or unusual settings files: it starts, shows
// the statuses it can read (a status it cannot read has an empty name), gives
// a missing status its default, stays usable, and leaves every status line
// that was in the file as it was.
class TestHostileSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> windowFixture;

    QPushButton *statusButton(int number) const { return windowFixture->statusButton(number); }

private slots:
    void init()
    {
        windowFixture = std::make_unique<WindowFixture>();
        QVERIFY(windowFixture->isValid());
    }

    void cleanup() { windowFixture.reset(); }

    void startsAndKeepsWhatItCannotRead_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("slackConnected");
        // A file QSettings cannot parse whole is reported with the first write.
        QTest::addColumn<QStringList>("messages");
        const QString dnd = QStringLiteral("Do Not Disturb");
        const QStringList none;
        const QStringList formatError{QStringLiteral("Format Error")};
        QTest::newRow("truncated status")
            << "truncated-status.ini" << QStringList{"Focus", "", dnd} << false << none;
        QTest::newRow("wrong type name")
            << "wrong-type-name.ini" << QStringList{"Focus", "", dnd} << false << none;
        QTest::newRow("huge length")
            << "huge-length.ini" << QStringList{"Focus", "", dnd} << false << none;
        QTest::newRow("binary garbage")
            << "binary-garbage.ini" << QStringList{"Focus", "", dnd} << false << formatError;
        QTest::newRow("token not base64")
            << "token-not-base64.ini" << QStringList{"Focus", "Lunch", "Gone"} << true << none;
        QTest::newRow("1 MB") << "one-megabyte.ini" << QStringList{"Focus", "Lunch", dnd} << false
                              << none;
        QTest::newRow("Windows line ends")
            << "windows-line-ends.ini" << QStringList{"Focus", "Lunch", dnd} << false << none;
        QTest::newRow("byte-order mark")
            << "byte-order-mark.ini" << QStringList{"Focus", "Lunch", dnd} << false << formatError;
    }

    void startsAndKeepsWhatItCannotRead()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, names);
        QFETCH(bool, slackConnected);
        QFETCH(QStringList, messages);
        const QByteArray before = readFile(fixtureDirectory + fixture);
        QVERIFY(!before.isEmpty());
        QVERIFY(QFile::copy(fixtureDirectory + fixture, settingsFilePath()));
        QVERIFY(QFile::setPermissions(settingsFilePath(), QFile::ReadOwner | QFile::WriteOwner));

        ModalAnswerer answerer;
        windowFixture->openWindow();
        QCOMPARE(answerer.messages(), messages);
        for (int number = 1; number <= 3; ++number)
            QCOMPARE(statusButton(number)->text(), names[number - 1]);
        QCOMPARE(windowFixture->find<QCheckBox>("updateSlackCheckBox")->isEnabled(),
                 slackConnected);

        // Every status line that was there is there still, byte for byte; a
        // missing status now holds its default.
        const QByteArray after = readFile(settingsFilePath());
        for (int number = 1; number <= 3; ++number) {
            const QByteArray line = IniLines::find(before, statusKey(number));
            if (!line.isNull())
                QCOMPARE(IniLines::find(after, statusKey(number)), line);
        }
        QVERIFY(hasAllStatusKeys(settingsFilePath()));
        const SettingsStore reread(settingsFilePath());
        const StatusArray stored = reread.loadStatuses();
        for (int number = 1; number <= 3; ++number)
            QCOMPARE(stored[number - 1].name, names[number - 1]);

        // Still usable: every status switches and paints the light.
        HidFake::clearCalls();
        for (int number = 3; number >= 1; --number) {
            QTest::mouseClick(statusButton(number), Qt::LeftButton);
            QCOMPARE(windowFixture->find<QLabel>("statusLabel")->text(), names[number - 1]);
        }
        QVERIFY(!HidFake::writtenReports().isEmpty());
        // A token that does not decipher asks for a reconnection at each
        // switch, once the switch has returned.
        QTRY_COMPARE(answerer.count(), messages.size() + (slackConnected ? 3 : 0));
    }

    // A folder that cannot be written (a plain file in its place, which even
    // root cannot write into): one box "Access Error" for each default
    // written, then the window with the defaults.
    void unwritableFolderShowsOneBoxPerKey()
    {
        const QString notAFolder =
            windowFixture->settingsFolder().path() + QStringLiteral("/not-a-folder");
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        overrideSettingsDirectory(notAFolder);
        ModalAnswerer answerer;
        windowFixture->openWindow();
        QCOMPARE(answerer.messages(),
                 QStringList({"Access Error", "Access Error", "Access Error"}));
        for (int number = 1; number <= 3; ++number)
            QCOMPARE(statusButton(number)->text().replace("&&", "&"),
                     defaultStatuses[number - 1].name);
    }
};

QTEST_MAIN(TestHostileSettings)
#include "tst_hostilesettings.moc"
