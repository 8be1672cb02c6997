// SlackTokenStore against a real gnome-keyring-daemon (the secrets component,
// unlocked with a password on stdin) on the private session bus the test runs
// on (ctest starts it with dbus-run-session and support/privatesessionbus.conf,
// which starts no service on demand). A second process, secret-tool, reads
// what the store wrote.

#include "config/appconfig.h"
#include "keyringdaemon.h"
#include "settingsfolder.h"
#include "slack/slacktokenstore.h"
#include "settings/settingsstore.h"
#include "testfiles.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

#include <memory>

namespace {

// Generous, for a sanitized build on a loaded machine.
constexpr int waitMs = 20000;

SlackCredentials rotatingCredentials()
{
    return {QStringLiteral("xoxe.xoxp-1-store-token"), QStringLiteral("xoxe-1-store-refresh"),
            QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9), Qt::UTC)};
}

bool operator==(const SlackCredentials &a, const SlackCredentials &b)
{
    return a.token == b.token && a.refreshToken == b.refreshToken && a.expiresAt == b.expiresAt;
}

// What a process other than the store reads from the keyring; empty when
// nothing is stored there.
QByteArray lookUpInKeyring()
{
    return KeyringDaemon::secretTool(QStringLiteral("lookup"));
}

SlackCredentials credentialsIn(const QByteArray &secret)
{
    const QJsonObject object = QJsonDocument::fromJson(secret).object();
    return {
        object.value(QLatin1String("token")).toString(),
        object.value(QLatin1String("refreshToken")).toString(),
        QDateTime::fromString(object.value(QLatin1String("expiresAt")).toString(), Qt::ISODate)};
}

} // namespace

class TestSlackTokenStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SettingsFolder> folder;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<SlackTokenStore> store;

    // One daemon for the whole run: libsecret keeps its session with the
    // daemon it first met, so the cases with a keyring come first, then the
    // one that stops the daemon for a while, then the one without it.
    std::unique_ptr<KeyringDaemon> daemon;

    // The credentials the next loaded signal gives, and where they live.
    void loadExpecting(const SlackCredentials &credentials, SlackTokenStore::Location location)
    {
        QSignalSpy loaded(store.get(), &SlackTokenStore::loaded);
        store->load();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, waitMs);
        QVERIFY(loaded.at(0).at(0).value<SlackCredentials>() == credentials);
        QCOMPARE(loaded.at(0).at(1).value<SlackTokenStore::Location>(), location);
        QCOMPARE(store->location(), location);
    }

    // settings.ini as a later start reads it.
    std::unique_ptr<SettingsStore> reopenedSettings() const
    {
        return std::make_unique<SettingsStore>(folder->filePath());
    }

    // The credentials settings.ini keeps, as a later start reads them.
    SlackCredentials credentialsInFile() const
    {
        return SlackCredentialsFile(*reopenedSettings()).read();
    }
    bool fileHoldsToken() const { return SlackCredentialsFile(*reopenedSettings()).holdsToken(); }

    // A later start: the store on settings.ini read again.
    void startAgain()
    {
        store.reset();
        settings = reopenedSettings();
        store = std::make_unique<SlackTokenStore>(*settings);
    }

    void verifyNoTokenInFile()
    {
        QVERIFY(!fileHoldsToken());
        const QByteArray text = readFile(folder->filePath());
        QVERIFY2(!text.contains("token") && !text.contains("tokenExpiry"), text.constData());
    }

private slots:
    void initTestCase()
    {
        const QString missing = KeyringDaemon::missingTool();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // Never the user's own keyring.
        QVERIFY2(KeyringDaemon::busIsPrivate(),
                 "the session bus has a Secret Service of its own: run through ctest");

        AppConfig config = AppConfig::current();
        config.cipherKey = 0x1122334455667788ULL;
        AppConfig::override(config);

        daemon = std::make_unique<KeyringDaemon>();
        QVERIFY2(daemon->start(), "gnome-keyring-daemon did not come onto the bus");
    }

    void cleanupTestCase() { daemon.reset(); }

    void init()
    {
        folder = std::make_unique<SettingsFolder>();
        QVERIFY(folder->isValid());
        settings = std::make_unique<SettingsStore>(folder->filePath());
        store = std::make_unique<SlackTokenStore>(*settings);
    }

    void cleanup()
    {
        store.reset();
        if (KeyringDaemon::isOnBus())
            KeyringDaemon::secretTool(QStringLiteral("clear"));
        settings.reset();
        folder.reset();
    }

    // Stored in the keyring, where another process finds it; settings.ini
    // keeps no copy of the one written before, and a later start reads it.
    void storesInKeyring()
    {
        QCOMPARE(SlackCredentialsFile(*settings).write({QStringLiteral("xoxp-older"), {}, {}}),
                 SettingsResult::Ok);

        QSignalSpy stored(store.get(), &SlackTokenStore::stored);
        QSignalSpy failed(store.get(), &SlackTokenStore::failed);
        store->store(rotatingCredentials());
        QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, waitMs);
        QCOMPARE(stored.at(0).at(0).value<SlackTokenStore::Location>(),
                 SlackTokenStore::Location::Keyring);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(SlackTokenStore::locationText(store->location()),
                 QStringLiteral("Slack token: in the system keyring"));

        QVERIFY(credentialsIn(lookUpInKeyring()) == rotatingCredentials());
        verifyNoTokenInFile();

        startAgain();
        loadExpecting(rotatingCredentials(), SlackTokenStore::Location::Keyring);
    }

    void migratesFromSettingsFile_data()
    {
        QTest::addColumn<SlackCredentials>("old");
        QTest::newRow("token only") << SlackCredentials{QStringLiteral("xoxp-1-old"), {}, {}};
        QTest::newRow("rotating") << rotatingCredentials();
    }

    // The enciphered token of an older settings.ini moves into the keyring
    // and leaves the file.
    void migratesFromSettingsFile()
    {
        QFETCH(SlackCredentials, old);
        QCOMPARE(SlackCredentialsFile(*settings).write(old), SettingsResult::Ok);

        loadExpecting(old, SlackTokenStore::Location::Keyring);
        QVERIFY(credentialsIn(lookUpInKeyring()) == old);
        verifyNoTokenInFile();
    }

    // Disconnecting deletes the token from the keyring and from the file; a
    // later start finds none.
    void removesFromBothPlaces()
    {
        QSignalSpy stored(store.get(), &SlackTokenStore::stored);
        store->store(rotatingCredentials());
        QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, waitMs);
        QCOMPARE(store->location(), SlackTokenStore::Location::Keyring);
        QCOMPARE(
            SlackCredentialsFile(*settings).write({QStringLiteral("xoxp-left-in-file"), {}, {}}),
            SettingsResult::Ok);

        QSignalSpy removed(store.get(), &SlackTokenStore::removed);
        QSignalSpy failed(store.get(), &SlackTokenStore::failed);
        store->remove();
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, waitMs);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(store->location(), SlackTokenStore::Location::None);
        QCOMPARE(lookUpInKeyring(), QByteArray());
        verifyNoTokenInFile();

        startAgain();
        loadExpecting(SlackCredentials(), SlackTokenStore::Location::None);
    }

    // A keyring that never answers (its daemon stopped): the event loop keeps
    // running, and after the time-out the credentials go to the file.
    void fallsBackToFileWhenKeyringHangs()
    {
        daemon->pause();
        const auto resume = qScopeGuard([this] { daemon->resume(); });
        store->setKeyringTimeout(std::chrono::milliseconds(300));

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(10);
        QSignalSpy stored(store.get(), &SlackTokenStore::stored);
        QElapsedTimer clock;
        clock.start();
        store->store(rotatingCredentials());
        QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, waitMs);
        // The store's own time-out decides, not D-Bus's 25 s.
        QVERIFY2(clock.elapsed() < 300 + 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(stored.at(0).at(0).value<SlackTokenStore::Location>(),
                 SlackTokenStore::Location::SettingsFile);
        QVERIFY(ticks > 0);
        QCOMPARE(credentialsInFile().token, rotatingCredentials().token);

        // While the keyring still owes an answer, loading does not wait again,
        // and the file keeps the token the keyring did not confirm.
        loadExpecting(rotatingCredentials(), SlackTokenStore::Location::SettingsFile);
        QVERIFY(fileHoldsToken());

        // The abandoned write lands once the keyring answers again: it is
        // deleted, so the token is kept in one place only.
        daemon->resume();
        QTest::qWait(1000);
        QTRY_COMPARE_WITH_TIMEOUT(lookUpInKeyring(), QByteArray(), waitMs);
        QCOMPARE(credentialsInFile().token, rotatingCredentials().token);
    }
    // With no Secret Service on the bus the credentials stay enciphered in
    // settings.ini, and the store says so.
    void fallsBackToFileWithoutKeyring()
    {
        daemon.reset();
        QVERIFY(!KeyringDaemon::isOnBus());
        QSignalSpy stored(store.get(), &SlackTokenStore::stored);
        store->store(rotatingCredentials());
        QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, waitMs);
        QCOMPARE(stored.at(0).at(0).value<SlackTokenStore::Location>(),
                 SlackTokenStore::Location::SettingsFile);

        const QByteArray text = readFile(folder->filePath());
        QVERIFY(!text.contains("xoxe"));
        QVERIFY(credentialsInFile() == rotatingCredentials());

        // A later start keeps them there and reports the place.
        startAgain();
        loadExpecting(rotatingCredentials(), SlackTokenStore::Location::SettingsFile);
        QVERIFY(fileHoldsToken());
        QCOMPARE(SlackTokenStore::locationText(store->location()),
                 QStringLiteral("Slack token: in settings.ini (no system keyring)"));

        // Disconnecting needs no keyring, and a later start finds nothing,
        // with nothing to complain about.
        QSignalSpy removed(store.get(), &SlackTokenStore::removed);
        QSignalSpy failed(store.get(), &SlackTokenStore::failed);
        store->remove();
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, waitMs);
        QCOMPARE(failed.count(), 0);
        verifyNoTokenInFile();
        startAgain();
        QSignalSpy failedAtStart(store.get(), &SlackTokenStore::failed);
        loadExpecting(SlackCredentials(), SlackTokenStore::Location::None);
        QCOMPARE(failedAtStart.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSlackTokenStore)
#include "tst_slacktokenstore.moc"
