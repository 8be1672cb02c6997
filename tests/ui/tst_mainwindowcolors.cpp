/*
 * Opens the main window against a fake light and checks, through its widgets, which colour reports
 * go out, in what order, and what the preview, slider and messages show. The base colour comes
 * from a status or from the colour dialog. Moving the slider scales that base, and a new base that
 * moves the slider sends the scaled colour first and the base after it. HidFake keeps its record
 * of reports and its number of attached lights outside the window, so tests set or clear them just
 * before the step they measure. Statuses must be stored before the window opens.
 */
#include "hidapi_fake.h"
#include "modalanswerer.h"
#include "settings/settingsstore.h"
#include "ui/mainwindow.h"
#include "widgettesthelpers.h"
#include "windowfixture.h"
#include "teststatuses.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QtTest>

#include <memory>

namespace {

const QString noDeviceMessage = "No device connected. Please reconnect your device and try again.";

QByteArray report(const QColor &color)
{
    return colorReportBytes(color.red(), color.green(), color.blue());
}

// Keeps the sending order, so a comparison with the record also fails on an extra, missing or
// swapped report.
QList<QByteArray> reports(std::initializer_list<QColor> colors)
{
    QList<QByteArray> list;
    for (const QColor &color : colors)
        list.append(report(color));
    return list;
}

} // namespace

// Status switching, the preview, the brightness slider, the colour picker and
// the light, driven through the real widgets of the main window.
class TestMainWindowColors : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fixture;

    void openWindow() { fixture->openWindow(); }
    MainWindow *window() const { return fixture->window(); }
    template <typename T> T *find(const char *name) const
    {
        return fixture->find<T>(QLatin1String(name));
    }
    QSlider *slider() const { return find<QSlider>("brightnessSlider"); }
    QColor preview() const { return backgroundColor(find<QWidget>("colorPreviewWidget")); }
    QCheckBox *lightBox() const { return find<QCheckBox>("updateLightCheckBox"); }
    QLabel *errorMessage() const { return find<QLabel>("errorMessage"); }
    QPushButton *statusButton(int number) const { return fixture->statusButton(number); }
    // Drops what the dialog showed; tests that check its starting colour or its parent call
    // answerColorDialog themselves.
    void pickColor(const QColor &color)
    {
        answerColorDialog(find<QPushButton>("colorPickerButton"), color);
    }

private slots:
    // Qt Test runs this before each test function and each data row, and skips that run when a
    // check here fails.
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        QVERIFY(fixture->isValid());
    }

    // Runs after a failed test too, so the old window is gone before the next fixture is built.
    void cleanup() { fixture.reset(); }

    // Opening moves the slider from the form's 0 to 98. That move sends the scaled green, 98 * 255
    // / 99 = 252 with the fraction dropped, and the full base of 255 follows, while the preview
    // keeps the scaled colour. The record is not cleared first, so it must be empty when the
    // window opens.
    void firstStartPaintsStatusOne()
    {
        openWindow();
        QCOMPARE(find<QLabel>("statusLabel")->text(), QString("Available"));
        QCOMPARE(slider()->value(), 98);
        QCOMPARE(preview(), QColor(0, 252, 0));
        QCOMPARE(HidFake::writtenReports(), reports({QColor(0, 252, 0), QColor(0, 255, 0)}));
        QCOMPARE(errorMessage()->text(), QString());
    }

    // A single "&" in a button text marks the next character as a shortcut in Qt, so the window
    // has to double it for the buttons. The status label gets the stored name unchanged.
    void buttonsShowTheStoredNamesExactly()
    {
        storeStatuses({Status("Lunch & Learn", Qt::green, ":fork_and_knife:"),
                       Status("&Busy", Qt::yellow, ""), Status("Plain", Qt::red, "")});
        openWindow();
        statusButton(1)->show();
        QCOMPARE(statusButton(1)->text(), QString("Lunch && Learn"));
        QCOMPARE(statusButton(2)->text(), QString("&&Busy"));
        QCOMPARE(statusButton(3)->text(), QString("Plain"));
        // A doubled "&" draws as one "&" and gives the button no shortcut.
        QVERIFY(statusButton(1)->shortcut().isEmpty());
        QVERIFY(statusButton(2)->shortcut().isEmpty());
        QTest::mouseClick(statusButton(1), Qt::LeftButton);
        QCOMPARE(find<QLabel>("statusLabel")->text(), QString("Lunch & Learn"));
    }

    // A largest component of 255 belongs at 98, where the slider already stands, so no move is
    // emitted and no scaled report goes out. The preview then shows the full 255 rather than the
    // 252 seen after a move.
    void switchingWithSliderInPlaceSendsOneReport()
    {
        openWindow();
        HidFake::clearCalls();
        QTest::mouseClick(statusButton(2), Qt::LeftButton);
        QCOMPARE(find<QLabel>("statusLabel")->text(), QString("Busy"));
        QCOMPARE(slider()->value(), 98);
        QCOMPARE(preview(), QColor(255, 255, 0));
        QCOMPARE(HidFake::writtenReports(), reports({QColor(255, 255, 0)}));
    }

    // The rows fit largest * 99 / 255 with the fraction dropped, less one, and not below 0. For
    // 200 that is 77 - 1 = 76, and for 5 it is 1 - 1 = 0.
    void sliderPositionFollowsLargestComponent_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("position");
        QTest::newRow("0 (black)") << QColor(0, 0, 0) << 0;
        QTest::newRow("1") << QColor(1, 0, 0) << 0;
        QTest::newRow("5") << QColor(0, 5, 3) << 0;
        QTest::newRow("128") << QColor(0, 0, 128) << 48;
        QTest::newRow("200") << QColor(200, 100, 50) << 76;
        QTest::newRow("254") << QColor(254, 254, 1) << 97;
        QTest::newRow("255") << QColor(10, 255, 30) << 98;
    }

    void sliderPositionFollowsLargestComponent()
    {
        QFETCH(QColor, color);
        QFETCH(int, position);
        openWindow();
        // Moves the slider off its opening 98, where the row for 255 would pass even if the pick
        // moved nothing.
        slider()->setValue(40);
        pickColor(color);
        QCOMPARE(slider()->value(), position);
    }

    // The largest component becomes value * 255 / 99 and the others keep their ratio to it,
    // fractions dropped. Orange at 50 gives 128.78, so red is 128 and green is 128 * 128.78 / 255
    // = 64. A dim base is brightened too: (10, 5, 0) at 99 reaches (255, 127, 0).
    void sliderScalesTheBaseColour_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("adjusted");
        QTest::newRow("orange at 50") << QColor(255, 128, 0) << 50 << QColor(128, 64, 0);
        QTest::newRow("navy at 48") << QColor(0, 0, 128) << 48 << QColor(0, 0, 123);
        QTest::newRow("red at 1") << QColor(255, 0, 0) << 1 << QColor(2, 0, 0);
        QTest::newRow("brown at 25") << QColor(200, 100, 50) << 25 << QColor(64, 32, 16);
        QTest::newRow("any at 0") << QColor(200, 100, 50) << 0 << QColor(0, 0, 0);
        QTest::newRow("dim at 99") << QColor(10, 5, 0) << 99 << QColor(255, 127, 0);
    }

    // The picked colour must stay the base through the detour. Orange at 10 is (25, 12, 0), and
    // scaling that up to 50 would give a green of 61 instead of 64. Navy shows why the detour is
    // needed: the pick already leaves the slider at 48.
    void sliderScalesTheBaseColour()
    {
        QFETCH(QColor, base);
        QFETCH(int, value);
        QFETCH(QColor, adjusted);
        openWindow();
        pickColor(base);
        // Start from a position other than the target, so the move emits.
        slider()->setValue(value == 10 ? 11 : 10);
        // Drops the reports of the opening, the pick and the detour, so that one report remains to
        // compare.
        HidFake::clearCalls();
        slider()->setValue(value);
        QCOMPARE(preview(), adjusted);
        QCOMPARE(HidFake::writtenReports(), reports({adjusted}));
    }

    void pickedColourSendsAdjustedThenBase()
    {
        openWindow();
        QCOMPARE(slider()->value(), 98);
        HidFake::clearCalls();
        const ColorDialogSeen seen =
            answerColorDialog(find<QPushButton>("colorPickerButton"), QColor(0, 0, 128));
        QVERIFY(seen.opened);
        // The dialog starts from the base, not from the 252 that the preview shows.
        QCOMPARE(seen.initial, QColor(0, 255, 0));
        QCOMPARE(seen.parent, window());
        QCOMPARE(slider()->value(), 48);
        // The slider goes from 98 to 48, and that move sends 48 * 255 / 99 = 123 before the base
        // of 128.
        QCOMPARE(HidFake::writtenReports(), reports({QColor(0, 0, 123), QColor(0, 0, 128)}));
        QCOMPARE(preview(), QColor(0, 0, 123));
        // The pick does not change the status: the next switch brings its colour back.
        HidFake::clearCalls();
        QTest::mouseClick(statusButton(1), Qt::LeftButton);
        // Looks at the last report because the slider's way back from 48 to 98 sends a scaled one
        // first.
        QCOMPARE(HidFake::writtenReports().last(), report(QColor(0, 255, 0)));
    }

    // The invalid QColor stands for a dialog closed without a choice.
    void cancelledDialogChangesNothing()
    {
        openWindow();
        HidFake::clearCalls();
        const ColorDialogSeen seen =
            answerColorDialog(find<QPushButton>("colorPickerButton"), QColor());
        QVERIFY(seen.opened);
        QCOMPARE(slider()->value(), 98);
        QCOMPARE(preview(), QColor(0, 252, 0));
        QVERIFY(HidFake::writtenReports().isEmpty());
    }

    // Black has no component above 0 to scale, so a slider move can neither change the colour nor
    // send a report.
    void blackStatusPinsTheSlider()
    {
        storeStatuses({Status("Dark", QColor(0, 0, 0), ":new_moon:"), defaultStatuses[1],
                       defaultStatuses[2]});
        openWindow();
        QCOMPARE(slider()->value(), 0);
        QCOMPARE(preview(), QColor(0, 0, 0));
        QCOMPARE(HidFake::writtenReports().last(), report(QColor(0, 0, 0)));
        HidFake::clearCalls();
        slider()->setValue(60);
        QCOMPARE(preview(), QColor(0, 0, 0));
        QVERIFY(HidFake::writtenReports().isEmpty());
    }

    void uncheckedLightBoxSendsNothing()
    {
        HidFake::setAttachedLights(0);
        openWindow();
        QCOMPARE(errorMessage()->text(), noDeviceMessage);
        // Makes sure the click below unchecks the box, whatever state the start without a light
        // left it in.
        lightBox()->setChecked(true);
        HidFake::setAttachedLights(1);
        QTest::mouseClick(lightBox(), Qt::LeftButton);
        QVERIFY(!lightBox()->isChecked());
        QCOMPARE(errorMessage()->text(), QString());
        // With no light attached and a marker text in place, an attempt to reach the light would
        // show up as a changed message as well as a recorded call.
        HidFake::setAttachedLights(0);
        errorMessage()->setText("kept");
        HidFake::clearCalls();
        QTest::mouseClick(statusButton(3), Qt::LeftButton);
        pickColor(QColor(0, 0, 128));
        slider()->setValue(20);
        QCOMPARE(find<QLabel>("statusLabel")->text(), QString("Do Not Disturb"));
        // The preview still follows the slider: 20 * 255 / 99 = 51.
        QCOMPARE(preview(), QColor(0, 0, 51));
        QVERIFY(HidFake::calls().isEmpty());
        QCOMPARE(errorMessage()->text(), QString("kept"));

        // Checking the box again sends the base colour (adjusted first, as the slider moves).
        HidFake::setAttachedLights(1);
        QTest::mouseClick(lightBox(), Qt::LeftButton);
        // The slider returns from 20 to 48, the position of the base, which is why a scaled report
        // comes first.
        QCOMPARE(HidFake::writtenReports(), reports({QColor(0, 0, 123), QColor(0, 0, 128)}));
        QCOMPARE(errorMessage()->text(), QString());
    }

    // The message is read after a status switch, since the switch is what tries the light. The red
    // style stays when the text is cleared.
    void deviceMessageFollowsThePresenceOfTheLight()
    {
        openWindow();
        QCOMPARE(errorMessage()->text(), QString());
        HidFake::setAttachedLights(0);
        QTest::mouseClick(statusButton(2), Qt::LeftButton);
        QCOMPARE(errorMessage()->text(), noDeviceMessage);
        QCOMPARE(errorMessage()->styleSheet(), QString("QLabel { color : red; }"));
        HidFake::setAttachedLights(1);
        QTest::mouseClick(statusButton(3), Qt::LeftButton);
        QCOMPARE(errorMessage()->text(), QString());
        QCOMPARE(errorMessage()->styleSheet(), QString("QLabel { color : red; }"));
    }

    void toolTipsAreSet()
    {
        openWindow();
        QCOMPARE(lightBox()->toolTip(),
                 QString("Check to enable light color change on status change"));
    }
};

// The Q_OBJECT class is defined in a source file, so the moc output has to be included after it.
QTEST_MAIN(TestMainWindowColors)
#include "tst_mainwindowcolors.moc"
