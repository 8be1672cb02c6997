// The main window with the light plugged in and out at the kernel boundary:
// umockdev emulates the light, the real libudev monitor sees its uevents and
// the real hidapi (hidraw backend) opens and writes it.

#include "device/lightwatcher.h"
#include "testwindow.h"

#include "emulatedlight.h"
#include "settingsfolder.h"
#include "testbytes.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr int settleMs = static_cast<int>(LightWatcher::settleTime.count());
const QString noDeviceMessage =
    QStringLiteral("No device connected. Please reconnect your device and try again.");

} // namespace

class TestLightHotplug : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<EmulatedLight> light;
    std::unique_ptr<SettingsFolder> settings;
    std::unique_ptr<TestWindow> window;
    int writesBefore = 0;

    void openWindow()
    {
        window = std::make_unique<TestWindow>();
        window->show();
        writesBefore = light->writes().size();
    }
    QString errorMessage() const
    {
        return window->findChild<QLabel *>(QStringLiteral("errorMessage"))->text();
    }
    void click(const char *button)
    {
        QTest::mouseClick(window->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
    }
    LightWatcher *watcher() const { return window->core().findChild<LightWatcher *>(); }
    // What reached the light since the window opened.
    QList<EmulatedLight::Write> newWrites() const { return light->writes().mid(writesBefore); }
    // Waits for the watcher to settle a plug-in.
    void waitForPlugIn()
    {
        QSignalSpy pluggedIn(watcher(), &LightWatcher::lightPluggedIn);
        QVERIFY(pluggedIn.wait(5000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(EmulatedLight::underPreload(),
                 "run this test under umockdev-wrapper (LD_PRELOAD=libumockdev-preload.so.0)");
        // One testbed for all tests: umockdev cannot create a node name twice.
        // It must exist before the window, whose udev monitor it serves.
        light = std::make_unique<EmulatedLight>();
    }

    void init()
    {
        settings = std::make_unique<SettingsFolder>();
        QVERIFY(settings->isValid());
    }

    void cleanup()
    {
        window.reset();
        light->unplug();
        settings.reset();
    }

    void cleanupTestCase() { light.reset(); }

    void plugInAfterStartShowsTheColourWithoutAClick()
    {
        openWindow();
        QCOMPARE(errorMessage(), noDeviceMessage);

        const QString node = light->plugIn();

        QTRY_COMPARE(newWrites().size(), 1);
        // Status 1 as the window sent it last, at full brightness.
        QCOMPARE(newWrites().first(), EmulatedLight::Write(node, lightColorReport(0, 255, 0)));
        QCOMPARE(errorMessage(), QString());
    }

    void unplugShowsTheMessageAtOnce()
    {
        light->plugIn();
        openWindow();
        QCOMPARE(errorMessage(), QString());

        light->unplug();

        QTRY_COMPARE(errorMessage(), noDeviceMessage);
        QVERIFY(newWrites().isEmpty());
    }

    void colourChosenWhileAbsentArrivesWithTheLight()
    {
        openWindow();
        click("statusButton2");
        QCOMPARE(errorMessage(), noDeviceMessage);

        const QString node = light->plugIn();

        QTRY_COMPARE(newWrites().size(), 1);
        QCOMPARE(newWrites().first(), EmulatedLight::Write(node, lightColorReport(255, 255, 0)));
        QCOMPARE(errorMessage(), QString());
    }

    void nothingIsWrittenWithTheBoxUnchecked()
    {
        openWindow();
        window->findChild<QCheckBox *>(QStringLiteral("updateLightCheckBox"))->setChecked(false);
        QCOMPARE(errorMessage(), QString());

        light->plugIn();
        waitForPlugIn();
        light->unplug();
        QSignalSpy unplugged(watcher(), &LightWatcher::lightUnplugged);
        QVERIFY(unplugged.wait(5000));

        QVERIFY(newWrites().isEmpty());
        QCOMPARE(errorMessage(), QString());
    }

    void otherHidDevicesAreIgnored()
    {
        openWindow();
        QSignalSpy pluggedIn(watcher(), &LightWatcher::lightPluggedIn);
        QSignalSpy unplugged(watcher(), &LightWatcher::lightUnplugged);

        light->plugIn(0xEC25);
        QTest::qWait(settleMs * 3);
        light->unplug();
        QTest::qWait(settleMs);

        QCOMPARE(pluggedIn.count(), 0);
        QCOMPARE(unplugged.count(), 0);
        QVERIFY(newWrites().isEmpty());
    }

    void bouncingCableEndsInOneReport()
    {
        openWindow();
        for (int bounce = 0; bounce < 3; ++bounce) {
            light->plugIn();
            light->unplug();
        }
        const QString node = light->plugIn();

        waitForPlugIn();
        // Anything that was still on its way has arrived by now.
        QTest::qWait(settleMs * 2);
        const QList<EmulatedLight::Write> expected{{node, lightColorReport(0, 255, 0)}};
        QCOMPARE(newWrites(), expected);
        QCOMPARE(errorMessage(), QString());
    }

    void lightThatMayNotBeOpenedIsToldApart()
    {
        light->plugIn();
        light->setAccessible(false);
        openWindow();
        const QString message = errorMessage();
        QVERIFY(message != noDeviceMessage);
        QVERIFY2(message.contains(QLatin1String("may not open")), qPrintable(message));

        click("statusButton3");
        QCOMPARE(errorMessage(), message);
        QVERIFY(newWrites().isEmpty());

        // The rule installed and applied (udevadm trigger): the colour tried
        // last arrives without a click.
        light->setAccessible(true);
        light->announceChange();
        QTRY_COMPARE(newWrites().size(), 1);
        QCOMPARE(newWrites().first().second, lightColorReport(255, 0, 0));
        QCOMPARE(errorMessage(), QString());
    }
};

QTEST_MAIN(TestLightHotplug)
#include "tst_lighthotplug.moc"
