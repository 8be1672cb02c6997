// The MQTT password without a keyring to take it (no session bus): kept
// enciphered in settings.ini, read back, removed; never in plain text.

#include "config/appconfig.h"
#include "logcapture.h"
#include "mqtt/mqttpasswordstore.h"
#include "settings/settingsstore.h"
#include "settingsfolder.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Stores a password, looks at the raw bytes of the settings file, reads the password back through
// a second store and then removes it. store() and load() report by signal, so each call is
// followed by a wait on a spy before its result is used.
const QString password = QStringLiteral("mqtt-pass-6f1e");

} // namespace

class TestMqttPasswordStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Has to happen before anything connects to the session bus, as the address is read at
        // that point.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        AppConfig config = AppConfig::current();
        config.cipherKey = 0x1122334455667788ULL;
        AppConfig::override(config);
    }

    void keptEncipheredInSettingsFile()
    {
        SettingsFolder folder;
        QVERIFY(folder.isValid());
        SettingsStore settings(folder.filePath());
        MqttPasswordStore store(settings);
        QSignalSpy stored(&store, &MqttPasswordStore::stored);
        QSignalSpy loaded(&store, &MqttPasswordStore::loaded);

        store.store(password);
        QTRY_COMPARE(stored.size(), 1);
        QFile file(folder.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Shows that an entry was written; without this, the next check would also pass on an
        // empty file.
        QVERIFY(bytes.contains("mqttPassword="));
        QVERIFY(!bytes.contains(password.toUtf8()));

        // A second store has nothing in its own members, so the password must come from the
        // settings.
        MqttPasswordStore again(settings);
        QSignalSpy loadedAgain(&again, &MqttPasswordStore::loaded);
        again.load();
        QTRY_COMPARE(loadedAgain.size(), 1);
        QCOMPARE(loadedAgain.at(0).at(0).toString(), password);

        // Storing an empty password removes it. The spy keeps counting, so this second answer
        // makes 2.
        store.store(QString());
        QTRY_COMPARE(stored.size(), 2);
        store.load();
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(loaded.at(0).at(0).toString(), QString());
        QVERIFY(LogCapture::allLinesContainingAny({password}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMqttPasswordStore)
#include "tst_mqttpasswordstore.moc"
