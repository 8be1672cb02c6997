// LightDevice against the system's hidapi (hidraw backend) and a light
// emulated with umockdev: enumeration through libudev, the open, the ioctl
// hidapi makes on it and the write all go through the real library.

#include "device/lightdevice.h"

#include "emulatedlight.h"
#include "logcapture.h"
#include "testbytes.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Each test plugs the shared emulated light in, lets a fresh LightDevice find it through setColor,
// and compares the return value, the two signals and the bytes that reached the node. The light
// outlives the single tests, so cleanup unplugs it after each one and a test looks only at writes
// added since it began.
class TestLightDeviceHidraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failed check returns here, before the testbed is built, and QtTest then runs none of
        // the tests.
        QVERIFY2(EmulatedLight::underPreload(),
                 "run this test under umockdev-wrapper (LD_PRELOAD=libumockdev-preload.so.0)");
        // One testbed for all tests: umockdev cannot create a node name twice.
        light = std::make_unique<EmulatedLight>();
    }

    void cleanup() { light->unplug(); }

    void cleanupTestCase() { light.reset(); }

    void colourArrivesAtTheLight()
    {
        const QString node = light->plugIn();
        LightDevice device;
        QSignalSpy connected(&device, &LightDevice::deviceConnected);
        QSignalSpy missing(&device, &LightDevice::noDeviceConnected);
        const int before = light->writes().size();

        QCOMPARE(device.setColor(0x12, 0x34, 0x56, 0), 65);

        QCOMPARE(connected.count(), 1);
        QCOMPARE(missing.count(), 0);
        // The colour goes out as blue, green, red: 0x12, 0x34, 0x56 ends the report as 56 34 12.
        const QList<EmulatedLight::Write> expected{
            {node, lightReport("00 0a 04 00 00 00 56 34 12")}};
        QCOMPARE(light->writes().mid(before), expected);
    }

    void unplugThenReplug()
    {
        const QString firstNode = light->plugIn();
        LightDevice device;
        QSignalSpy connected(&device, &LightDevice::deviceConnected);
        QSignalSpy missing(&device, &LightDevice::noDeviceConnected);
        const int before = light->writes().size();
        LogCapture log;

        QCOMPARE(device.setColor(255, 0, 0, 0), 65);
        QCOMPARE(connected.count(), 1);

        light->unplug();
        QCOMPARE(device.setColor(0, 255, 0, 0), -1);
        QCOMPARE(missing.count(), 1);
        QCOMPARE(connected.count(), 1);
        // The whole log is compared, so the successful call before the unplug must have logged
        // nothing.
        QCOMPARE(log.lines(), QStringList{QStringLiteral("Error: No device connected.")});

        const QString secondNode = light->plugIn();
        QVERIFY(secondNode != firstNode);
        // The same LightDevice has to open the new node by itself, which the second
        // deviceConnected confirms.
        QCOMPARE(device.setColor(0, 0, 255, 0), 65);
        QCOMPARE(connected.count(), 2);
        QCOMPARE(missing.count(), 1);

        // The green sent while unplugged leaves no entry: it is neither written nor delivered late
        // after the replug.
        const QList<EmulatedLight::Write> expected{
            {firstNode, lightReport("00 0a 04 00 00 00 00 00 ff")},
            {secondNode, lightReport("00 0a 04 00 00 00 ff 00 00")}};
        QCOMPARE(light->writes().mid(before), expected);
    }

private:
    std::unique_ptr<EmulatedLight> light;
};

QTEST_GUILESS_MAIN(TestLightDeviceHidraw)
#include "tst_lightdevicehidraw.moc"
