#include "config/appconfig.h"
#include "settings/settingsstore.h"
#include "slack/slackcredentialsfile.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The token kept by earlier versions in these files, enciphered with the
// default build key.
const QString fixtureDir = QStringLiteral(NUDORA_TEST_DATA_DIR "/portability/");
const QString fixtureToken = QStringLiteral("xoxp-1234-5678-portable");

} // namespace

class TestSlackCredentialsFile : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;
    QString path;

private slots:
    void init()
    {
        QVERIFY(scratch.isValid());
        path = scratch.filePath(QStringLiteral("settings-%1.ini").arg(QTest::currentDataTag()));
    }

    void keptEncipheredAndReadBack_data()
    {
        QTest::addColumn<SlackCredentials>("credentials");
        QTest::newRow("token that does not rotate")
            << SlackCredentials{QStringLiteral("xoxp-secret"), QString(), QDateTime()};
        QTest::newRow("rotating token") << SlackCredentials{
            QStringLiteral("xoxe.xoxp-secret"), QStringLiteral("xoxe-1-refresh"),
            QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), Qt::UTC)};
    }

    void keptEncipheredAndReadBack()
    {
        QFETCH(SlackCredentials, credentials);
        SettingsStore store(path);
        SlackCredentialsFile file(store);
        QVERIFY(!file.holdsToken());
        // A rotating token kept before is replaced whole, its refresh token included.
        QCOMPARE(file.write({QStringLiteral("xoxe.old"), QStringLiteral("xoxe-old-refresh"),
                             QDateTime::currentDateTimeUtc()}),
                 SettingsResult::Ok);
        QCOMPARE(file.write(credentials), SettingsResult::Ok);

        const QByteArray bytes = readFile(path);
        QVERIFY(!bytes.contains("secret"));
        QVERIFY(!bytes.contains("1-refresh"));
        QCOMPARE(bytes.contains("tokenExpiry"), credentials.expiresAt.isValid());
        SettingsStore reread(path);
        const SlackCredentials read = SlackCredentialsFile(reread).read();
        QCOMPARE(read.token, credentials.token);
        QCOMPARE(read.refreshToken, credentials.refreshToken);
        QCOMPARE(read.expiresAt, credentials.expiresAt);

        QCOMPARE(SlackCredentialsFile(reread).clear(), SettingsResult::Ok);
        QVERIFY(!SlackCredentialsFile(reread).holdsToken());
        QVERIFY(!readFile(path).contains("oken"));
    }

    // The form kept in settings.ini is the one earlier versions wrote.
    void readsTheTokenEarlierVersionsKept_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::newRow("qt5") << QStringLiteral("customised-qt5.ini");
        QTest::newRow("qt6") << QStringLiteral("customised-qt6.ini");
    }

    void readsTheTokenEarlierVersionsKept()
    {
        QFETCH(QString, fixtureName);
        QVERIFY(QFile::copy(fixtureDir + fixtureName, path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        SettingsStore store(path);
        QCOMPARE(SlackCredentialsFile(store).read().token, fixtureToken);
    }

    void textThatDoesNotDecipherIsATokenAllTheSame()
    {
        SettingsStore store(path);
        QCOMPARE(store.setValue(QStringLiteral("token"), QStringLiteral("not a cipher text")),
                 SettingsResult::Ok);
        const SlackCredentialsFile file(store);
        QVERIFY(file.holdsToken());
        QVERIFY(file.read().isEmpty());
    }

    // Credentials that did not reach the file are not taken into use.
    void notKeptLeavesTheOnesBefore_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("none before") << QString();
        QTest::newRow("one before") << QStringLiteral("xoxp-old");
    }

    void notKeptLeavesTheOnesBefore()
    {
        QFETCH(QString, before);
        const QString folder = scratch.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkpath(folder));
        SettingsStore store(folder + QStringLiteral("/settings.ini"));
        store.ensureDefaultStatuses();
        SlackCredentialsFile file(store);
        if (!before.isEmpty())
            QCOMPARE(file.write({before, QString(), QDateTime()}), SettingsResult::Ok);
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(writeFile(folder, "x"));
        const SlackCredentials fresh{QStringLiteral("xoxe.new"), QStringLiteral("xoxe-new-refresh"),
                                     QDateTime::currentDateTimeUtc().addSecs(3600)};
        QCOMPARE(file.write(fresh), SettingsResult::AccessError);
        QCOMPARE(file.holdsToken(), !before.isEmpty());
        const SlackCredentials inEffect = file.read();
        QCOMPARE(inEffect.token, before);
        QVERIFY(inEffect.refreshToken.isEmpty());
        QVERIFY(!inEffect.expiresAt.isValid());

        // Once the folder is back, the file keeps them again.
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(file.write(fresh), SettingsResult::Ok);
        SettingsStore reread(store.fileName());
        QCOMPARE(SlackCredentialsFile(reread).read().refreshToken, fresh.refreshToken);
    }
};

QTEST_GUILESS_MAIN(TestSlackCredentialsFile)
#include "tst_slackcredentialsfile.moc"
