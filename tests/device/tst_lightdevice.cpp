/*
 * Drives the real LightDevice against a fake hidapi that records each call with the number of the
 * device it concerned and the reports written. The tests set the fake's state (lights attached,
 * opening denied, init or write failing), send colours through setColor(), and compare the return
 * value, the signals, the log lines and the recorded calls. The sequence they pin down is that
 * construction initialises hidapi and opens the light, each colour closes and reopens it before
 * writing, and destruction closes what is still open and shuts hidapi down. The fake's state is
 * global, so it is reset before each test, and spies and log captures see only what happens after
 * they are made.
 */
#include "device/lightdevice.h"

#include "hidapi_fake.h"
#include "logcapture.h"
#include "testbytes.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QString noDevice = QStringLiteral("Error: No device connected.");
const QString notAccessible = QStringLiteral("Error: The light is connected but cannot be opened.");
const QString writeProblem = QStringLiteral("Error: Problem writing to hid device.");
const QString initProblem = QStringLiteral("Error: Problem initializing the hidapi library.");

// Flattens the recorded calls to strings such as "hid_open(1)", so that a whole sequence compares
// in one step and a mismatch is readable. The number is 0 where no device is involved:
// hid_init(0), or hid_open(0) when no light was there to open.
QStringList functions(const QList<HidFake::Call> &calls)
{
    QStringList names;
    for (const HidFake::Call &call : calls)
        names.append(call.function + QLatin1Char('(') + QString::number(call.device) +
                     QLatin1Char(')'));
    return names;
}

// Looks only at calls recorded since the fake's last reset() or clearCalls().
int countOf(const QString &function)
{
    int count = 0;
    for (const HidFake::Call &call : HidFake::calls())
        count += call.function == function ? 1 : 0;
    return count;
}

// Counts the signals a light emits from the watch's making on.
class LightSignalWatch
{
public:
    explicit LightSignalWatch(LightDevice *light)
        : connected(light, &LightDevice::deviceConnected)
        , missing(light, &LightDevice::noDeviceConnected)
    {}
    // The sum hides which of the two signals came, which suits a check for silence.
    // deviceNotAccessible is not counted.
    int count() const { return connected.count() + missing.count(); }

private:
    QSignalSpy connected;
    QSignalSpy missing;
};

} // namespace

class TestLightDevice : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so a denied open
    // or failing write set by one test cannot reach the next. The state after a reset has one
    // light attached, which the tests that never call setAttachedLights() rely on.
    void init() { HidFake::reset(); }

    void colourReportBytes_data()
    {
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("extra");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("red") << 255 << 0 << 0 << 0 << lightReport("00 0a 04 00 00 00 00 00 ff");
        // Three different values show the order: blue 0x56 lands in byte 6, green 0x34 in byte 7
        // and red 0x12 in byte 8, counting from 0.
        QTest::newRow("blue green red order")
            << 0x12 << 0x34 << 0x56 << 0 << lightReport("00 0a 04 00 00 00 56 34 12");
        QTest::newRow("black") << 0 << 0 << 0 << 0 << lightReport("00 0a 04");
        QTest::newRow("fourth argument in byte 5")
            << 0x01 << 0x02 << 0x03 << 0xA5 << lightReport("00 0a 04 00 00 a5 03 02 01");
    }

    void colourReportBytes()
    {
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        QFETCH(int, extra);
        QFETCH(QByteArray, expected);
        // The strings in the table are shorter than a report. This confirms that lightReport()
        // filled them up to the full 65 bytes before they are compared with what was written.
        QCOMPARE(expected.size(), 65);

        LightDevice light;
        const int written =
            light.setColor(static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                           static_cast<unsigned char>(blue), static_cast<unsigned char>(extra));

        QCOMPARE(written, 65);
        QCOMPARE(HidFake::writtenReports(), QList<QByteArray>{expected});
    }

    void noLightEveryColourFails()
    {
        HidFake::setAttachedLights(0);
        LightDevice light;
        QSignalSpy missing(&light, &LightDevice::noDeviceConnected);
        QSignalSpy connected(&light, &LightDevice::deviceConnected);
        LogCapture log;

        // The totals run on across the loop, so after attempt 2 there must be two signals and two
        // log lines. A light that gave up after the first failure, or reported it only once, would
        // fail here.
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QCOMPARE(light.setColor(255, 0, 0, 0), -1);
            QCOMPARE(missing.count(), attempt);
            QCOMPARE(connected.count(), 0);
            QCOMPARE(log.lines().count(noDevice), attempt);
        }
        QCOMPARE(countOf(QStringLiteral("hid_write")), 0);
        QCOMPARE(log.lines().size(), 3);
    }

    void lightThatMayNotBeOpenedIsToldApart()
    {
        HidFake::setOpenDenied(true);
        LightDevice light;
        QSignalSpy denied(&light, &LightDevice::deviceNotAccessible);
        QSignalSpy missing(&light, &LightDevice::noDeviceConnected);
        QSignalSpy connected(&light, &LightDevice::deviceConnected);
        LogCapture log;

        QCOMPARE(light.setColor(255, 0, 0, 0), -1);
        QVERIFY(!light.reconnect());

        // Both the colour and reconnect() emit the signal, yet the two failures together leave a
        // single log line.
        QCOMPARE(denied.count(), 2);
        QCOMPARE(missing.count(), 0);
        QCOMPARE(connected.count(), 0);
        QCOMPARE(log.lines(), QStringList{notAccessible});
        QCOMPARE(countOf(QStringLiteral("hid_write")), 0);

        // Once opening is allowed, the same object recovers with the next colour, without being
        // made anew.
        HidFake::setOpenDenied(false);
        QCOMPARE(light.setColor(255, 0, 0, 0), 65);
        QCOMPARE(connected.count(), 1);
    }

    void everyColourReopensTheLight()
    {
        LightDevice light;
        QSignalSpy missing(&light, &LightDevice::noDeviceConnected);
        // Where in the hidapi call sequence each deviceConnected() happened.
        QList<int> connectedAt;
        // The lambda runs inside the emit, as both objects live in one thread, so the number of
        // calls recorded so far is the signal's place in the sequence.
        connect(&light, &LightDevice::deviceConnected, this,
                [&] { connectedAt.append(HidFake::calls().size()); });
        // Drops the hid_init and hid_open of construction. The first hid_close(1) expected below
        // closes the handle opened there.
        HidFake::clearCalls();
        LogCapture log;

        QCOMPARE(light.setColor(255, 0, 0, 0), 65);
        QCOMPARE(light.setColor(0, 255, 0, 0), 65);

        const QStringList expected{QStringLiteral("hid_close(1)"), QStringLiteral("hid_open(1)"),
                                   QStringLiteral("hid_write(1)"), QStringLiteral("hid_close(1)"),
                                   QStringLiteral("hid_open(1)"),  QStringLiteral("hid_write(1)")};
        QCOMPARE(functions(HidFake::calls()), expected);
        // Each one after the fresh open and before the write.
        QCOMPARE(connectedAt, (QList<int>{2, 5}));
        QCOMPARE(missing.count(), 0);
        QCOMPARE(HidFake::openHandles(), 1);
        QVERIFY(log.lines().isEmpty());
    }

    void unplugBetweenColoursThenReplug()
    {
        LightDevice light;
        QSignalSpy missing(&light, &LightDevice::noDeviceConnected);
        QSignalSpy connected(&light, &LightDevice::deviceConnected);
        LogCapture log;

        QCOMPARE(light.setColor(255, 0, 0, 0), 65);
        QCOMPARE(connected.count(), 1);

        HidFake::setAttachedLights(0);
        QCOMPARE(light.setColor(0, 255, 0, 0), -1);
        QCOMPARE(missing.count(), 1);
        QCOMPARE(connected.count(), 1);
        QCOMPARE(log.lines(), QStringList{noDevice});

        HidFake::setAttachedLights(1);
        QCOMPARE(light.setColor(0, 0, 255, 0), 65);
        QCOMPARE(connected.count(), 2);
        QCOMPARE(missing.count(), 1);
        // The green sent while the light was away is neither written nor queued for later: only
        // red and blue arrive.
        const QList<QByteArray> expected{lightReport("00 0a 04 00 00 00 00 00 ff"),
                                         lightReport("00 0a 04 00 00 00 ff 00 00")};
        QCOMPARE(HidFake::writtenReports(), expected);
        QCOMPARE(HidFake::openHandles(), 1);
    }

    void failingWriteReturnsTheResult()
    {
        LightDevice light;
        QList<int> connectedAt;
        connect(&light, &LightDevice::deviceConnected, this,
                [&] { connectedAt.append(HidFake::calls().size()); });
        QSignalSpy missing(&light, &LightDevice::noDeviceConnected);
        HidFake::clearCalls();
        HidFake::setWriteFails(true);
        LogCapture log;

        QVERIFY(light.setColor(255, 0, 0, 0) < 0);

        QCOMPARE(functions(HidFake::calls()),
                 (QStringList{QStringLiteral("hid_close(1)"), QStringLiteral("hid_open(1)"),
                              QStringLiteral("hid_write(1)")}));
        // The signal tells of a successful open, so it comes even though the write after it fails.
        QCOMPARE(connectedAt, QList<int>{2});
        QCOMPARE(missing.count(), 0);
        QCOMPARE(log.lines(), QStringList{writeProblem});

        // The next colour reopens as usual and gets through.
        HidFake::setWriteFails(false);
        QCOMPARE(light.setColor(0, 0, 0, 0), 65);
        QCOMPARE(connectedAt.size(), 2);
        // The fake keeps no report for a failed write, so only the second colour is listed.
        QCOMPARE(HidFake::writtenReports(), QList<QByteArray>{lightReport("00 0a 04")});
    }

    void constructionIsSilent_data()
    {
        QTest::addColumn<int>("lights");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::newRow("light attached")
            << 1 << QStringList{QStringLiteral("hid_init(0)"), QStringLiteral("hid_open(1)")};
        QTest::newRow("no light") << 0
                                  << QStringList{QStringLiteral("hid_init(0)"),
                                                 QStringLiteral("hid_open(0)")};
    }

    void constructionIsSilent()
    {
        QFETCH(int, lights);
        QFETCH(QStringList, expectedCalls);
        HidFake::setAttachedLights(lights);
        // Made before the light, so that the log line counts below cover construction as well as
        // the colour.
        LogCapture log;
        LightDevice light;
        // A receiver can connect once the light is made: nothing reaches it,
        // also after the events posted during construction are delivered.
        LightSignalWatch watch(&light);
        QCoreApplication::processEvents();
        QCOMPARE(watch.count(), 0);

        // The watch does see the light's signals once a colour is sent.
        light.setColor(1, 2, 3, 0);
        QCOMPARE(watch.count(), 1);
        // Only the first two calls belong to construction; the colour has added its own by now.
        QCOMPARE(functions(HidFake::calls()).mid(0, 2), expectedCalls);
        QCOMPARE(log.lines().count(noDevice), lights == 0 ? 1 : 0);
        QCOMPARE(log.lines().size(), lights == 0 ? 1 : 0);
    }

    void twoLightsDriveOnlyTheFirstEnumerated()
    {
        HidFake::setAttachedLights(2);
        LightDevice light;
        QCOMPARE(light.setColor(255, 0, 0, 0), 65);
        QCOMPARE(light.setColor(0, 255, 0, 0), 65);

        QCOMPARE(HidFake::writtenReports().size(), 2);
        for (const HidFake::Call &call : HidFake::calls()) {
            // Calls without a device carry 0 and pass; only the second light's number is refused.
            QVERIFY2(call.device != 2, qPrintable(call.function));
            if (call.function == QLatin1String("hid_write"))
                QCOMPARE(call.device, 1);
        }
        QCOMPARE(HidFake::openHandles(), 1);
    }

    void initFailureIsLoggedAndTheLightStillOpened()
    {
        HidFake::setInitFails(true);
        // The capture must exist before the light, because the message is logged during
        // construction.
        LogCapture log;

        LightDevice light;

        QCOMPARE(log.lines(), QStringList{initProblem});
        QCOMPARE(functions(HidFake::calls()),
                 (QStringList{QStringLiteral("hid_init(0)"), QStringLiteral("hid_open(1)")}));
        QCOMPARE(light.setColor(255, 0, 0, 0), 65);
    }

    void destructionReleasesTheLight_data()
    {
        QTest::addColumn<bool>("unplugFirst");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::newRow("light open")
            << false << QStringList{QStringLiteral("hid_close(1)"), QStringLiteral("hid_exit(0)")};
        QTest::newRow("light gone") << true << QStringList{QStringLiteral("hid_exit(0)")};
    }

    void destructionReleasesTheLight()
    {
        QFETCH(bool, unplugFirst);
        QFETCH(QStringList, expectedCalls);
        // Held by pointer so that the destructor runs at a chosen point, with the test still able
        // to inspect the calls it made.
        auto light = std::make_unique<LightDevice>();
        light->setColor(255, 0, 0, 0);
        if (unplugFirst) {
            HidFake::setAttachedLights(0);
            // This colour closes the old handle and finds nothing to open, so the destructor has
            // no handle left to close and only hid_exit(0) is expected.
            light->setColor(0, 255, 0, 0);
        }
        HidFake::clearCalls();

        light.reset();

        QCOMPARE(functions(HidFake::calls()), expectedCalls);
        QCOMPARE(HidFake::openHandles(), 0);
    }
};

// Provides a QCoreApplication without a GUI, which the processEvents() call in
// constructionIsSilent() needs.
QTEST_GUILESS_MAIN(TestLightDevice)
#include "tst_lightdevice.moc"
