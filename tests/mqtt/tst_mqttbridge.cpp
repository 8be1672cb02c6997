// The MQTT bridge against a real mosquitto broker of the test's own, with
// mosquitto_sub and mosquitto_pub processes in Home Assistant's place: the
// retained state and discovery configs, commands reaching the light (on the
// hidapi fake), ignored commands, a broker that goes away and comes back, a
// refused login, TLS, and the last will of a killed process.

#include "control/statuscontroller.h"
#include "hidapi_fake.h"
#include "testbytes.h"
#include "logcapture.h"
#include "mosquittobroker.h"
#include "testfiles.h"
#include "mqtt/mqttbridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {

// Drives an MqttBridge through a live broker and checks what other MQTT clients see and what the
// light is told. One broker is started for the whole run, while init gives each test a new
// controller with status 1 chosen, a new bridge and its own topic prefix. Most tests connect the
// bridge, subscribe, and then poll, because messages pass through another process and the event
// loop. Changes enter through the controller or the prefix's /set topic and come back as JSON on
// /state.
const QString user = QStringLiteral("home");
const QString password = QStringLiteral("s3cret-mqtt-password");
const QString discoveryPrefix = QStringLiteral("homeassistant");

// The bytes the fake should have recorded for a colour, to be compared whole.
QByteArray report(const QColor &color)
{
    return lightColorReport(color.red(), color.green(), color.blue());
}

// Input that is empty or not JSON gives an empty object, so a poll made before the first message
// simply does not match yet.
QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

} // namespace

class TestMqttBridge : public QObject
{
    Q_OBJECT

    std::unique_ptr<MosquittoBroker> broker;
    // The bridge is built on the controller, so it is declared after it and destroyed before it.
    std::unique_ptr<StatusController> controller;
    std::unique_ptr<MqttBridge> bridge;
    // Set by init; the settings, the subscriptions and the expected topics are all derived from
    // it, so they agree within a test.
    QString prefix;

    // The password is not part of the settings: configure() takes it separately. The broker is a
    // parameter because the TLS test runs one of its own.
    MqttSettings settingsFor(const MosquittoBroker &server) const
    {
        MqttSettings settings;
        settings.enabled = true;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = server.port();
        settings.user = user;
        settings.topicPrefix = prefix;
        settings.discovery = true;
        settings.discoveryPrefix = discoveryPrefix;
        return settings;
    }

    // The prefix's slashes become underscores, so it stays one topic level: "nudora/test-x" gives
    // homeassistant/select/nudora_test-x/status/config. The replacement works on a copy, as
    // replace() edits in place.
    QString configTopic(const char *component, const char *object) const
    {
        return QStringLiteral("%1/%2/%3/%4/config")
            .arg(discoveryPrefix, QLatin1String(component), QString(prefix).replace('/', '_'),
                 QLatin1String(object));
    }

    // The broker sends a new subscriber the retained messages first and later ones as they come.
    // Configs left by earlier tests arrive here too, since the discovery prefix is shared;
    // configTopic picks out this test's by its prefix.
    std::unique_ptr<MqttSubscriber> subscribe()
    {
        return std::make_unique<MqttSubscriber>(
            *broker, user, password,
            QStringList{prefix + QStringLiteral("/#"), discoveryPrefix + QStringLiteral("/#")});
    }

    // Runs the event loop until the bridge is connected. After 5 seconds it gives up and returns
    // false, so callers have to check the result.
    bool connectBridge()
    {
        bridge->configure(settingsFor(*broker), password);
        return QTest::qWaitFor(
            [this] { return bridge->connectionState() == MqttConnection::State::Connected; }, 5000);
    }

private slots:
    void initTestCase()
    {
        broker = std::make_unique<MosquittoBroker>(user, password);
        QVERIFY(broker->start());
    }

    void init()
    {
        // Comes before the new controller, so that nothing recorded during the previous test is
        // left in the fake.
        HidFake::reset();
        // A topic prefix of each test's own: retained messages of one test
        // are not seen by the next.
        prefix = QStringLiteral("nudora/test-%1").arg(QLatin1String(QTest::currentTestFunction()));
        // A row's name may hold spaces and other characters, so its hash goes into the topic as
        // plain digits. Tests without rows have no tag and keep the shorter prefix.
        if (QTest::currentDataTag() != nullptr)
            prefix +=
                QLatin1Char('-') + QString::number(qHash(QLatin1String(QTest::currentDataTag())));
        controller = std::make_unique<StatusController>(defaultStatuses);
        // The starting point the tests count on: status 1, shown for the reason "user".
        QVERIFY(controller->chooseStatus(1));
        bridge = std::make_unique<MqttBridge>(*controller);
    }

    void cleanup()
    {
        // The bridge goes first, while the controller it was built on still exists.
        bridge.reset();
        controller.reset();
    }

    void cleanupTestCase() { broker.reset(); }

    // What a Home Assistant that starts later finds retained.
    void publishesRetainedDiscoveryAndState()
    {
        QVERIFY(connectBridge());
        // Gives the bridge time to publish before anyone subscribes, so that what arrives
        // afterwards was retained by the broker and not just passed along live.
        QTest::qWait(200);
        auto home = subscribe();

        QTRY_COMPARE(home->latest(prefix + QStringLiteral("/availability")), QByteArray("online"));
        // The checks below read the state once without waiting, so it has to be there first.
        QTRY_VERIFY(!home->latest(prefix + QStringLiteral("/state")).isNull());
        const QJsonObject state = json(home->latest(prefix + QStringLiteral("/state")));
        QCOMPARE(state.value(QStringLiteral("status")).toInt(), 1);
        QCOMPARE(state.value(QStringLiteral("name")).toString(), QStringLiteral("Available"));
        QCOMPARE(state.value(QStringLiteral("color")).toString(), QStringLiteral("#00ff00"));
        QCOMPARE(state.value(QStringLiteral("reason")).toString(), QStringLiteral("user"));
        // Compared as a JSON value and not through toBool(), which would turn a missing key into
        // false as well.
        QCOMPARE(state.value(QStringLiteral("call")), QJsonValue(false));
        QCOMPARE(state.value(QStringLiteral("away")), QJsonValue(false));
        QCOMPARE(state.value(QStringLiteral("light")).toString(), QStringLiteral("connected"));

        // Only this config is waited for; the other three are read at once below and have to be
        // there by then.
        QTRY_VERIFY(!home->latest(configTopic("sensor", "light")).isNull());
        const QJsonObject select = json(home->latest(configTopic("select", "status")));
        QCOMPARE(select.value(QStringLiteral("command_topic")).toString(),
                 prefix + QStringLiteral("/set"));
        // The options are the status names in the order of their numbers. The extra parentheses
        // keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE(select.value(QStringLiteral("options")).toArray(),
                 (QJsonArray{QStringLiteral("Available"), QStringLiteral("Busy"),
                             QStringLiteral("Do Not Disturb")}));
        QStringList uniqueIds;
        // Each pair is the component and object part of one config topic; all four share the state
        // and availability topics.
        for (const auto &[component, object] :
             {std::pair{"select", "status"}, std::pair{"binary_sensor", "call"},
              std::pair{"binary_sensor", "away"}, std::pair{"sensor", "light"}}) {
            const QJsonObject config = json(home->latest(configTopic(component, object)));
            QCOMPARE(config.value(QStringLiteral("state_topic")).toString(),
                     prefix + QStringLiteral("/state"));
            QCOMPARE(config.value(QStringLiteral("availability_topic")).toString(),
                     prefix + QStringLiteral("/availability"));
            const QJsonObject device = config.value(QStringLiteral("device")).toObject();
            QCOMPARE(device.value(QStringLiteral("name")).toString(),
                     QStringLiteral("Nudora (%1)").arg(QSysInfo::machineHostName()));
            QVERIFY(!device.value(QStringLiteral("identifiers")).toArray().isEmpty());
            QVERIFY(!device.value(QStringLiteral("sw_version")).toString().isEmpty());
            uniqueIds.append(config.value(QStringLiteral("unique_id")).toString());
        }
        // Home Assistant tells entities apart by unique_id. Two equal ones would shrink the list
        // below 4.
        uniqueIds.removeDuplicates();
        QCOMPARE(uniqueIds.size(), 4);
    }

    // What the automatic sources decide reaches the state.
    void callAndAwayReachState()
    {
        QVERIFY(connectBridge());
        auto home = subscribe();
        // Reads the newest state on each call, which lets the QTRY macros poll it.
        const auto latestState = [&home, this] {
            return json(home->latest(prefix + QStringLiteral("/state")));
        };
        QTRY_VERIFY(!latestState().isEmpty());

        // A call that changes nothing shown is still a call.
        controller->setInCall(true);
        QTRY_COMPARE(latestState().value(QStringLiteral("call")), QJsonValue(true));
        QCOMPARE(latestState().value(QStringLiteral("reason")).toString(), QStringLiteral("user"));
        // Set while the call is already on, so it has to take effect at once: the status shown
        // goes from 1 to 3 and the reason from "user" to "call".
        controller->setCallStatus(3);
        QTRY_COMPARE(latestState().value(QStringLiteral("reason")).toString(),
                     QStringLiteral("call"));
        QCOMPARE(latestState().value(QStringLiteral("status")).toInt(), 3);
        // The call is still on here, so this also shows that being away comes before a call as the
        // reason.
        controller->setAway(true);
        QTRY_COMPARE(latestState().value(QStringLiteral("away")), QJsonValue(true));
        QCOMPARE(latestState().value(QStringLiteral("reason")).toString(), QStringLiteral("away"));
    }

    void commandChangesLight_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("status");
        QTest::newRow("number") << QByteArray("2") << QColor(Qt::yellow) << 2;
        QTest::newRow("name in any case") << QByteArray("dO nOT dISTURB") << QColor(Qt::red) << 3;
        // A colour command changes the colour alone: the status number stays 1. Either case of hex
        // digit is accepted, and the state gives it back as "#1a2b3c".
        QTest::newRow("colour") << QByteArray("#1A2b3C") << QColor(0x1a, 0x2b, 0x3c) << 1;
    }

    void commandChangesLight()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QColor, color);
        QFETCH(int, status);
        QVERIFY(connectBridge());
        auto home = subscribe();
        // Drops what was written while starting and connecting, so the report awaited below comes
        // from the command.
        HidFake::clearCalls();

        QVERIFY(publishMqtt(*broker, user, password, prefix + QStringLiteral("/set"), payload));
        // The test for an empty list comes first because constLast() must not be called on one,
        // and the poll begins before a report is written.
        QTRY_VERIFY(!HidFake::writtenReports().isEmpty() &&
                    HidFake::writtenReports().constLast() == report(color));
        // The light and the state topic are reached separately, so each has its own wait. Once the
        // colour is there, status and reason can be read from the same message.
        QTRY_COMPARE(json(home->latest(prefix + QStringLiteral("/state")))
                         .value(QStringLiteral("color"))
                         .toString(),
                     color.name());
        const QJsonObject state = json(home->latest(prefix + QStringLiteral("/state")));
        QCOMPARE(state.value(QStringLiteral("status")).toInt(), status);
        QCOMPARE(state.value(QStringLiteral("reason")).toString(), QStringLiteral("mqtt"));
    }

    void badCommandChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("no such number") << QByteArray("4");
        QTest::newRow("no such name") << QByteArray("Lunch");
        // Five digits, one fewer than a colour has.
        QTest::newRow("short colour") << QByteArray("#12345");
        QTest::newRow("not hex") << QByteArray("#12345g");
        QTest::newRow("empty") << QByteArray();
        // The byte ff does not occur in UTF-8, so the readable start must not be enough to select
        // Busy.
        QTest::newRow("not UTF-8") << QByteArray("Busy\xff");
        QTest::newRow("too long") << QByteArray(257, '1');
        // Starts with a valid number and goes on with a terminal escape sequence, which must not
        // reach the log as it is.
        QTest::newRow("control characters") << QByteArray("2\n\x1b[31m");
    }

    void badCommandChangesNothing()
    {
        QFETCH(QByteArray, payload);
        QVERIFY(connectBridge());
        auto home = subscribe();
        const QString stateTopic = prefix + QStringLiteral("/state");
        // Collects every state received, in order. The newest one alone would not show that an
        // identical state was sent again.
        const auto states = [&home, &stateTopic] {
            QList<QByteArray> payloads;
            for (const auto &message : home->messages()) {
                if (message.first == stateTopic)
                    payloads.append(message.second);
            }
            return payloads;
        };
        // Fixes the count before the command, so that a second state can only be the answer to it.
        QTRY_COMPARE(states().size(), 1);
        HidFake::clearCalls();
        LogCapture log;

        QVERIFY(publishMqtt(*broker, user, password, prefix + QStringLiteral("/set"), payload));
        // Answered by the state once more, unchanged.
        QTRY_COMPARE(states().size(), 2);
        // Compared byte for byte, so no field may differ, the reason included.
        QCOMPARE(states().at(1), states().at(0));
        QVERIFY(HidFake::writtenReports().isEmpty());
        QVERIFY(log.contains(QStringLiteral("ignored the MQTT command")));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QLatin1Char('\x1b')), qPrintable(line));
    }

    // A command kept by the broker from before is not carried out again.
    void retainedCommandIsIgnored()
    {
        // Published with the retain flag before the bridge connects, so the broker hands it over
        // as soon as the bridge subscribes.
        QVERIFY(publishMqtt(*broker, user, password, prefix + QStringLiteral("/set"), "3", true));
        HidFake::clearCalls();
        LogCapture log;
        QVERIFY(connectBridge());
        // Waiting for the log line proves that the command has arrived. Without it the two checks
        // below could pass merely by being early.
        QTRY_VERIFY(log.contains(QStringLiteral("ignored a retained command")));
        QCOMPARE(controller->shownStatusNumber(), 1);
        QVERIFY(HidFake::writtenReports().isEmpty());
    }

    void renamedStatusPublishesNewOptions()
    {
        QVERIFY(connectBridge());
        auto home = subscribe();
        StatusArray renamed = defaultStatuses;
        renamed[1].name = QStringLiteral("In the Lab");
        controller->setStatuses(renamed);
        // Index 1 is status number 2. Until the new config arrives the old name is read, and a
        // missing entry reads as an empty string, so polling is harmless. The bridge is not
        // configured again in between.
        QTRY_COMPARE(json(home->latest(configTopic("select", "status")))
                         .value(QStringLiteral("options"))
                         .toArray()
                         .at(1)
                         .toString(),
                     QStringLiteral("In the Lab"));
    }

    void discoveryOffEmptiesConfigs()
    {
        QVERIFY(connectBridge());
        auto home = subscribe();
        // Needed before discovery is turned off: otherwise the wait for an empty config could end
        // because none had arrived yet.
        QTRY_VERIFY(!home->latest(configTopic("select", "status")).isEmpty());
        MqttSettings settings = settingsFor(*broker);
        settings.discovery = false;
        bridge->configure(settings, password);
        // An empty retained message makes an MQTT broker forget the topic, and Home Assistant then
        // removes the entity.
        QTRY_VERIFY(home->latest(configTopic("select", "status")).isEmpty());
        QTRY_VERIFY(home->latest(configTopic("sensor", "light")).isEmpty());
        // Changing discovery alone must leave the bridge connected.
        QCOMPARE(bridge->connectionState(), MqttConnection::State::Connected);

        // Turned off: "offline", then no connection.
        settings.enabled = false;
        bridge->configure(settings, password);
        QTRY_COMPARE(home->latest(prefix + QStringLiteral("/availability")), QByteArray("offline"));
        QCOMPARE(bridge->connectionState(), MqttConnection::State::Closed);
    }

    // The broker goes away and comes back on its port without what it kept:
    // the bridge connects again and publishes everything anew.
    void reconnectsAfterBrokerRestart()
    {
        QVERIFY(connectBridge());
        broker->kill();
        // The loss has to be noticed before the broker returns, or the checks below would not be
        // about a new connection.
        QTRY_VERIFY(bridge->connectionState() != MqttConnection::State::Connected);
        QVERIFY(broker->start());
        // Subscribes only now, because a subscriber from before would have lost its connection
        // along with the broker.
        auto home = subscribe();
        // Allows more than the usual wait, since the bridge may pause before it tries again.
        QTRY_COMPARE_WITH_TIMEOUT(home->latest(prefix + QStringLiteral("/availability")),
                                  QByteArray("online"), 10000);
        QTRY_VERIFY(!home->latest(prefix + QStringLiteral("/state")).isNull());
        QTRY_VERIFY(!home->latest(configTopic("select", "status")).isNull());
    }

    // One message and one attempt: the next waits a minute.
    void refusedLoginIsReportedOnce()
    {
        QSignalSpy errors(bridge.get(), &MqttBridge::errorOccurred);
        // The broker is shared and may have refused logins before, so the difference is what
        // counts.
        const int refusedBefore = broker->refusedLogins();
        LogCapture log;
        bridge->configure(settingsFor(*broker), QStringLiteral("not-the-password-7731"));
        QTRY_COMPARE(errors.size(), 1);
        // Long enough for a quick second attempt to show up, either as another error or in the
        // broker's count.
        QTest::qWait(3500);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(broker->refusedLogins(), refusedBefore + 1);
        QVERIFY(errors.at(0).at(0).toString().contains(QStringLiteral("refused the login")));
        QCOMPARE(bridge->lastError(), errors.at(0).at(0).toString());
        QVERIFY(log.contains(QStringLiteral("refused the login")));
        // Neither the right password nor the wrong one may appear in the log.
        QVERIFY(
            LogCapture::allLinesContainingAny({password, QStringLiteral("not-the-password-7731")})
                .isEmpty());
    }

    // A process killed at once leaves "offline" through its last will.
    void killedProcessLeavesOffline()
    {
        // A process of its own, since a last will is sent when a client vanishes without a
        // goodbye, and the test cannot kill itself.
        QProcess helper;
        // The helper's error output goes straight to the test's, while its standard output can
        // still be read here.
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(NUDORA_MQTTHELPER_PROGRAM),
                     {QString::number(broker->port()), user, password, prefix});
        QVERIFY(helper.waitForStarted());
        QByteArray output;
        // The macro evaluates this again and again, and each read returns only new bytes, so they
        // are added up; a word split between two reads is still found.
        QTRY_VERIFY_WITH_TIMEOUT((output += helper.readAllStandardOutput()).contains("connected"),
                                 10000);
        auto home = subscribe();
        // Seeing "online" first makes the later "offline" a change and not a leftover.
        QTRY_COMPARE(home->latest(prefix + QStringLiteral("/availability")), QByteArray("online"));
        // On Unix this is SIGKILL, which leaves the helper no chance to disconnect properly.
        helper.kill();
        QVERIFY(helper.waitForFinished());
        QTRY_COMPARE_WITH_TIMEOUT(home->latest(prefix + QStringLiteral("/availability")),
                                  QByteArray("offline"), 10000);
    }

    // Without a usable MQTT library (another one found first by the loader),
    // the bridge says so and goes on without MQTT.
    void libraryThatCannotBeLoaded_data()
    {
        QTest::addColumn<QString>("impostor");
        QTest::addColumn<QString>("message");
        // An empty path means that a text file is put in the library's place, which the loader
        // cannot open as one.
        QTest::newRow("not a library")
            << QString()
            << QStringLiteral("error: The MQTT client library (libmosquitto) cannot "
                              "be loaded: ");
        // A real library that loads but has none of the MQTT functions, so the failure comes one
        // step later, at the first function looked up.
        QTest::newRow("another library")
            << QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1")
            << QStringLiteral("error: The MQTT client library (libmosquitto) lacks a function: "
                              "mosquitto_lib_init\n");
    }

    void libraryThatCannotBeLoaded()
    {
        QFETCH(QString, impostor);
        QFETCH(QString, message);
        // The path depends on the distribution and processor, so the row is skipped where the file
        // does not exist.
        if (!impostor.isEmpty() && !QFile::exists(impostor))
            QSKIP("no library to stand in for libmosquitto here");
        QTemporaryDir libraries;
        const QString shadow = libraries.filePath(QStringLiteral("libmosquitto.so.1"));
        QVERIFY(impostor.isEmpty() ? writeFile(shadow, "not a library")
                                   : QFile::copy(impostor, shadow));

        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The loader searches this folder before the system's own. It is set for the helper only;
        // the test process keeps the library it has.
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), libraries.path());
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(NUDORA_MQTTHELPER_PROGRAM),
                     {QString::number(broker->port()), user, password, prefix});
        QVERIFY(helper.waitForStarted());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += helper.readAllStandardOutput()).contains("error: "),
                                 10000);
        QVERIFY2(output.startsWith(message.toUtf8()), output.constData());
        // The failure must not end the process: the helper still runs its event loop after
        // reporting it.
        QCOMPARE(helper.state(), QProcess::Running);
        helper.kill();
        QVERIFY(helper.waitForFinished());
        QVERIFY(!output.contains("connected"));
    }

    void tls_data()
    {
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<bool>("connects");
        // The first file vouches for the broker's certificate and the second does not, so the same
        // broker is accepted once and refused once.
        QTest::newRow("test CA") << MosquittoBroker::caFile() << true;
        QTest::newRow("another CA")
            << QStringLiteral(NUDORA_TEST_DATA_DIR "/tls/untrusted.pem") << false;
    }

    void tls()
    {
        QFETCH(QString, caFile);
        QFETCH(bool, connects);
        MosquittoBroker tlsBroker(user, password, true);
        QVERIFY(tlsBroker.start());
        MqttSettings settings = settingsFor(tlsBroker);
        settings.host = QStringLiteral("127.0.0.1");
        settings.tls = true;
        settings.caFile = caFile;
        // Watches from before configure(), so that an early error is not missed.
        QSignalSpy errors(bridge.get(), &MqttBridge::errorOccurred);
        bridge->configure(settings, password);
        if (connects) {
            QTRY_COMPARE(bridge->connectionState(), MqttConnection::State::Connected);
            MqttSubscriber home(tlsBroker, user, password, {prefix + QStringLiteral("/state")});
            QTRY_VERIFY(!home.latest(prefix + QStringLiteral("/state")).isNull());
            QVERIFY(errors.isEmpty());
            // Connected and idle, nothing turns: no busy socket notifier.
            const std::clock_t before = std::clock();
            QTest::qWait(1000);
            // std::clock() counts this process's processor time, not the time passed: of the 1000
            // ms waited, less than 100 may be spent working. A notifier firing without pause would
            // use far more.
            QVERIFY(std::clock() - before < CLOCKS_PER_SEC / 10);
            return;
        }
        QTRY_COMPARE(errors.size(), 1);
        QVERIFY2(errors.at(0).at(0).toString().contains(QStringLiteral("certificate")),
                 qPrintable(errors.at(0).at(0).toString()));
        const std::clock_t before = std::clock();
        QTest::qWait(2500);
        // The same limit after a refusal, over 2.5 seconds, rules out a tight loop of attempts.
        QVERIFY(std::clock() - before < CLOCKS_PER_SEC / 10);
        QCOMPARE(errors.size(), 1);
        // Counted by the broker, so attempts that the bridge did not report would show here too.
        QCOMPARE(tlsBroker.connections(), 1);
    }
};

// Runs on a QCoreApplication, so no display is needed; QColor works without one.
QTEST_GUILESS_MAIN(TestMqttBridge)
#include "tst_mqttbridge.moc"
