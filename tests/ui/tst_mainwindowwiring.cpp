#include "hidapi_fake.h"
#include "modalanswerer.h"
#include "slackfixture.h"
#include "settings/settingsstore.h"
#include "ui/customizestatuswidget.h"
#include "widgettesthelpers.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const quint64 cipherKey = 0x2468ACE013579BDFULL;

} // namespace

// Each signal the form wires by object name reaches its slot exactly once,
// seen through what the slot does: one report to the light, one dialog, one
// form. The window starts connected to Slack so every action is live.
class TestMainWindowWiring : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SlackFixture> slack;
    std::unique_ptr<WindowFixture> fixture;

private slots:
    void initTestCase()
    {
        slack = std::make_unique<SlackFixture>(cipherKey);
        QVERIFY(slack->isValid());
    }

    void init()
    {
        slack->reset();
        // Nothing listens here: a Slack update fails quietly.
        slack->useHost(QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()));
        fixture = std::make_unique<WindowFixture>();
        QVERIFY(fixture->isValid());
        slack->storeToken(QStringLiteral("xoxp-1"));
        fixture->openWindow();
        HidFake::clearCalls();
        slack->browser.urls.clear();
    }

    void cleanup() { fixture.reset(); }

    void eachSignalReachesItsSlotOnce_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("reports");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<int>("forms");
        QTest::addColumn<int>("browserOpens");
        const QStringList none;
        QTest::newRow("statusButton1 clicked") << "statusButton1" << 1 << none << 0 << 0;
        QTest::newRow("statusButton2 clicked") << "statusButton2" << 1 << none << 0 << 0;
        QTest::newRow("statusButton3 clicked") << "statusButton3" << 1 << none << 0 << 0;
        QTest::newRow("brightnessSlider valueChanged") << "brightnessSlider" << 1 << none << 0 << 0;
        QTest::newRow("updateLightCheckBox toggled")
            << "updateLightCheckBox" << 1 << none << 0 << 0;
        QTest::newRow("colorPickerButton clicked")
            << "colorPickerButton" << 0 << QStringList{"QColorDialog"} << 0 << 0;
        QTest::newRow("connectToSlackButton clicked")
            << "connectToSlackButton" << 0 << QStringList{"SlackDialog"} << 0 << 1;
        QTest::newRow("actionReconfigure_Slack triggered")
            << "actionReconfigure_Slack" << 0 << QStringList{"SlackDialog"} << 0 << 1;
        QTest::newRow("actionCustomize_Statuses triggered")
            << "actionCustomize_Statuses" << 0 << QStringList() << 1 << 0;
    }

    void eachSignalReachesItsSlotOnce()
    {
        QFETCH(QString, sender);
        QFETCH(int, reports);
        QFETCH(QStringList, dialogs);
        QFETCH(int, forms);
        QFETCH(int, browserOpens);

        // The light box is switched off first so that checking it is the signal.
        auto *lightBox = fixture->find<QCheckBox>("updateLightCheckBox");
        if (sender == "updateLightCheckBox")
            lightBox->setChecked(false);
        HidFake::clearCalls();

        ModalAnswerer answerer;
        QObject *object = fixture->find<QObject>(sender);
        if (auto *button = qobject_cast<QAbstractButton *>(object))
            button->click();
        else if (auto *slider = qobject_cast<QSlider *>(object))
            slider->setValue(slider->value() - 1);
        else if (auto *action = qobject_cast<QAction *>(object))
            action->trigger();
        QCoreApplication::processEvents();

        QCOMPARE(HidFake::writtenReports().size(), reports);
        QCOMPARE(answerer.messages(), dialogs);
        QCOMPARE(topLevelWindows<CustomizeStatusWidget>().size(), forms);
        QCOMPARE(slack->browser.urls.size(), browserOpens);
    }

    // With a token stored, the form from the menu lets the emoji codes be edited.
    void customisationFormEditsEmojiWhenConnected()
    {
        fixture->find<QAction>("actionCustomize_Statuses")->trigger();
        const QList<CustomizeStatusWidget *> forms = topLevelWindows<CustomizeStatusWidget>();
        QCOMPARE(forms.size(), 1);
        for (int number = 1; number <= 3; ++number)
            QVERIFY(child<QLineEdit>(forms.first(), QString("slackEmojiLineEdit%1").arg(number))
                        ->isEnabled());
    }

    // A form left open after the window has gone shares the window's
    // settings store: its save still reaches the file, with no box.
    void formOutlivingTheWindowStillSaves()
    {
        fixture->find<QAction>("actionCustomize_Statuses")->trigger();
        const QPointer<CustomizeStatusWidget> form =
            topLevelWindows<CustomizeStatusWidget>().value(0);
        QVERIFY(form);
        fixture->closeWindow();
        QVERIFY(form);
        child<QLineEdit>(form, "nameLineEdit2")->setText(QStringLiteral("After the window"));
        ModalAnswerer answerer;
        QTest::mouseClick(child<QPushButton>(form, "saveButton"), Qt::LeftButton);
        QCOMPARE(answerer.count(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!form);
        const StatusArray stored = SettingsStore(fixture->settingsPath()).loadStatuses();
        QCOMPARE(stored[1].name, QStringLiteral("After the window"));
        QCOMPARE(stored[0].name, defaultStatuses[0].name);
    }
};

QTEST_MAIN(TestMainWindowWiring)
#include "tst_mainwindowwiring.moc"
