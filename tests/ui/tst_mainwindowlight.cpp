// The window's side of hot-plug and of a light that may not be opened, on the
// hidapi fake: the watcher's signals are emitted by the test.

#include "device/lightwatcher.h"
#include "hidapi_fake.h"
#include "ui/mainwindow.h"
#include "widgettesthelpers.h"
#include "core/nudoracore.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

const QString noDeviceMessage = "No device connected. Please reconnect your device and try again.";
const QString writeFailedMessage =
    "The light did not take the colour. Please reconnect your device.";

} // namespace

class TestMainWindowLight : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fixture;

    void openWindow()
    {
        fixture->openWindow();
        HidFake::clearCalls();
    }
    QLabel *errorMessage() const { return fixture->find<QLabel>("errorMessage"); }
    QCheckBox *lightBox() const { return fixture->find<QCheckBox>("updateLightCheckBox"); }
    void click(int statusNumber)
    {
        QTest::mouseClick(fixture->statusButton(statusNumber), Qt::LeftButton);
    }
    LightWatcher *watcher() const { return fixture->core().findChild<LightWatcher *>(); }

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        QVERIFY(fixture->isValid());
    }

    void cleanup() { fixture.reset(); }

    void theCoreOwnsOneWatcher()
    {
        openWindow();
        QCOMPARE(fixture->core().findChildren<LightWatcher *>().size(), 1);
        QCOMPARE(watcher()->parent(), &fixture->window()->statusController());
    }

    void plugInResendsTheLastColourTried()
    {
        HidFake::setAttachedLights(0);
        openWindow();
        click(2);
        QCOMPARE(errorMessage()->text(), noDeviceMessage);
        QVERIFY(HidFake::writtenReports().isEmpty());

        HidFake::setAttachedLights(1);
        emit watcher()->lightPluggedIn();

        QCOMPARE(HidFake::writtenReports(), QList<QByteArray>{colorReportBytes(255, 255, 0)});
        QCOMPARE(errorMessage()->text(), QString());
    }

    void failedWriteAfterAPlugInIsShown()
    {
        HidFake::setAttachedLights(0);
        openWindow();
        HidFake::setAttachedLights(1);
        HidFake::setWriteFails(true);

        emit watcher()->lightPluggedIn();
        QCOMPARE(errorMessage()->text(), writeFailedMessage);

        HidFake::setWriteFails(false);
        emit watcher()->lightPluggedIn();
        QCOMPARE(errorMessage()->text(), QString());
        QCOMPARE(HidFake::writtenReports(), QList<QByteArray>{colorReportBytes(0, 255, 0)});
    }

    void plugInWithTheBoxUncheckedWritesNothing()
    {
        HidFake::setAttachedLights(0);
        openWindow();
        lightBox()->setChecked(false);
        HidFake::setAttachedLights(1);
        HidFake::clearCalls();

        emit watcher()->lightPluggedIn();
        emit watcher()->lightUnplugged();

        QVERIFY(HidFake::calls().isEmpty());
        QCOMPARE(errorMessage()->text(), QString());
    }

    void unplugTellsWhetherALightIsLeft_data()
    {
        QTest::addColumn<int>("lightsLeft");
        QTest::addColumn<bool>("leftOneDenied");
        QTest::addColumn<QString>("message");
        QTest::newRow("none left") << 0 << false << noDeviceMessage;
        QTest::newRow("a second light left") << 1 << false << QString();
        // sysfs may still list the light that went away for a moment.
        QTest::newRow("the gone light still listed") << 1 << true << noDeviceMessage;
    }

    void unplugTellsWhetherALightIsLeft()
    {
        QFETCH(int, lightsLeft);
        QFETCH(bool, leftOneDenied);
        QFETCH(QString, message);
        openWindow();
        QCOMPARE(errorMessage()->text(), QString());
        HidFake::setAttachedLights(lightsLeft);
        HidFake::setOpenDenied(leftOneDenied);

        emit watcher()->lightUnplugged();

        QCOMPARE(errorMessage()->text(), message);
        QVERIFY(HidFake::writtenReports().isEmpty());
    }

    void lightThatMayNotBeOpenedHasItsOwnMessage()
    {
        HidFake::setOpenDenied(true);
        openWindow();
        click(3);

        QLabel *label = errorMessage();
        const QString message = label->text();
        QVERIFY(!message.isEmpty());
        QVERIFY(message != noDeviceMessage);
        QVERIFY(message.startsWith("Light connected, but Nudora may not open it"));
        QCOMPARE(label->styleSheet(), QStringLiteral("QLabel { color : red; }"));
        QVERIFY(HidFake::writtenReports().isEmpty());
        // One line that the label shows whole.
        QVERIFY2(label->fontMetrics().horizontalAdvance(message) <= label->width(),
                 qPrintable(QString::number(label->fontMetrics().horizontalAdvance(message))));

        HidFake::setOpenDenied(false);
        click(1);
        QCOMPARE(errorMessage()->text(), QString());
    }
};

QTEST_MAIN(TestMainWindowLight)
#include "tst_mainwindowlight.moc"
