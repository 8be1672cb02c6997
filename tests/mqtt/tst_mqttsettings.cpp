// The MQTT settings: what is valid, the defaults, and a round trip through
// settings.ini.

#include "mqtt/mqttsettings.h"
#include "settings/settingsstore.h"
#include "settingsfolder.h"

#include <QtTest>

// Checks the validators for topic prefix, host and port, the prefix built from user and host
// names, and loading and saving. The validators return a problem text, and an empty one means
// valid, so the tests compare isEmpty() with the expected verdict. The last test goes through one
// settings file in stages: defaults, one key set by hand, then a full save read by a new store.
class TestMqttSettings : public QObject
{
    Q_OBJECT

private slots:
    void topicPrefix_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("valid");
        QTest::newRow("two levels") << "nudora/me-desk_1" << true;
        QTest::newRow("one level") << "nudora" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("+") << "nudora/+" << false;
        QTest::newRow("#") << "nudora/#" << false;
        // arg() puts a real NUL between a and b; a plain C string as in the other rows would end
        // there and arrive as "a".
        QTest::newRow("NUL") << QStringLiteral("a%1b").arg(QChar(0)) << false;
        QTest::newRow("space") << "nudora/me desk" << false;
        QTest::newRow("dot") << "nudora/me.desk" << false;
        QTest::newRow("non-ASCII letter") << "nudora/jürgen" << false;
        QTest::newRow("leading /") << "/nudora" << false;
        QTest::newRow("trailing /") << "nudora/" << false;
        QTest::newRow("empty level") << "nudora//me" << false;
    }

    void topicPrefix()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, valid);
        QCOMPARE(mqttTopicPrefixProblem(prefix).isEmpty(), valid);
    }

    void hostAndPort()
    {
        QVERIFY(mqttHostProblem(QStringLiteral("broker.lan")).isEmpty());
        // An IPv6 address is taken without brackets.
        QVERIFY(mqttHostProblem(QStringLiteral("::1")).isEmpty());
        for (const QString &bad : {QString(), QStringLiteral("a b"), QStringLiteral("a\tb"),
                                   QStringLiteral("broker\x7f")})
            QVERIFY2(!mqttHostProblem(bad).isEmpty(), qPrintable(bad));
        // Both ends of the valid range and a value within; the next loop takes the neighbours 0
        // and 65536.
        for (const int port : {1, 1883, 65535})
            QVERIFY(mqttPortProblem(port).isEmpty());
        for (const int port : {0, -1, 65536})
            QVERIFY(!mqttPortProblem(port).isEmpty());
    }

    void defaultPrefixIsValid_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("plain") << "anna"
                               << "desk"
                               << "nudora/anna-desk";
        QTest::newRow("dots and spaces") << "a.b c"
                                         << "desk.local"
                                         << "nudora/a-b-c-desk-local";
        // Each character a prefix cannot hold becomes a dash: "+#" gives "--", the joining dash
        // follows, then "h/x" gives "h-x".
        QTest::newRow("wildcards") << "+#"
                                   << "h/x"
                                   << "nudora/---h-x";
        // An empty user is replaced by "nudora", while an empty host leaves nothing after the
        // joining dash.
        QTest::newRow("no user") << ""
                                 << ""
                                 << "nudora/nudora-";
    }

    void defaultPrefixIsValid()
    {
        QFETCH(QString, user);
        QFETCH(QString, host);
        QFETCH(QString, prefix);
        QCOMPARE(defaultTopicPrefix(user, host), prefix);
        // Guards the table too: an expected prefix that breaks the rules fails here.
        QVERIFY(mqttTopicPrefixProblem(prefix).isEmpty());
    }

    void defaultsAndRoundTrip()
    {
        SettingsFolder folder;
        QVERIFY(folder.isValid());
        {
            SettingsStore store(folder.filePath());
            const MqttSettings loaded = loadMqttSettings(store);
            QVERIFY(loaded == defaultMqttSettings());
            // Literal values, because the comparison above would still pass if the defaults and
            // the loader changed together.
            QCOMPARE(loaded.port, 1883);
            QCOMPARE(loaded.discoveryPrefix, QStringLiteral("homeassistant"));
            QVERIFY(!loaded.enabled);
            QVERIFY(mqttTopicPrefixProblem(loaded.topicPrefix).isEmpty());

            // With TLS and no port stored, the TLS port.
            QCOMPARE(store.setValue(QStringLiteral("mqttTls"), true), SettingsResult::Ok);
            QCOMPARE(loadMqttSettings(store).port, 8883);
        }
        MqttSettings settings;
        settings.enabled = true;
        settings.host = QStringLiteral("broker.lan");
        // Neither 1883 nor 8883, so a port that was lost on the way cannot be hidden by a default.
        settings.port = 8884;
        settings.tls = true;
        settings.caFile = QStringLiteral("/etc/ssl/ca.pem");
        settings.user = QStringLiteral("home");
        settings.topicPrefix = QStringLiteral("office/nudora");
        settings.discovery = false;
        settings.discoveryPrefix = QStringLiteral("ha");
        {
            // The file already holds mqttTls from the first block, so this saves over existing
            // content.
            SettingsStore store(folder.filePath());
            QVERIFY(saveMqttSettings(store, settings));
        }
        // A new store on the same path, so what is compared has gone through saveMqttSettings and
        // back.
        SettingsStore reopened(folder.filePath());
        QVERIFY(loadMqttSettings(reopened) == settings);
    }
};

QTEST_GUILESS_MAIN(TestMqttSettings)
#include "tst_mqttsettings.moc"
