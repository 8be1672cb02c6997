/*
 * Builds the form once and compares its geometry, ownership, order, texts and starting states with
 * fixed values. The tests share that one window and just read it, so they do not depend on each
 * other's order. The window is never shown, so the positions checked are the ones the form sets.
 * The ui object holds plain pointers to objects that belong to the window and is usable only after
 * setupUi and while the window lives.
 */
#include "ui_mainwindow.h"

#include <QtTest>

// The main window's form as it stands right after setupUi, before the window's
// own code changes anything.
class TestMainWindowForm : public QObject
{
    Q_OBJECT

private:
    // Built together with the test object, which QTEST_MAIN creates after the application object.
    // A widget built before the application object would abort the program.
    QMainWindow window;
    Ui::MainWindow ui;

private slots:
    // Runs once, before the first test and before the data functions that read the widgets.
    // Calling setupUi for each test would pile up further sets of widgets in the same window.
    void initTestCase() { ui.setupUi(&window); }

    // The rectangles are x, y, width and height, relative to the parent widget. Some belong
    // together: the preview and the block below it share x 60 and width 111, so moving one alone
    // puts them out of line.
    void geometryAndPages()
    {
        QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(window.size(), QSize(626, 303));
        QCOMPARE(ui.tabWidget->count(), 2);
        QCOMPARE(ui.tabWidget->currentIndex(), 0);
        QCOMPARE(ui.tabWidget->widget(0), ui.tab);
        QCOMPARE(ui.tabWidget->widget(1), ui.tab_2);
        QCOMPARE(ui.tabWidget->geometry(), QRect(230, 10, 281, 201));
        QCOMPARE(ui.colorPreviewWidget->geometry(), QRect(60, 40, 111, 111));
        QCOMPARE(ui.brightnessSlider->geometry(), QRect(560, 30, 22, 160));
        // Ends at y 240, just above the Slack label's top at 241. Both reach x 621, inside the
        // window's width of 626.
        QCOMPARE(ui.errorMessage->geometry(), QRect(10, 220, 611, 20));
        // A small starting size that the window replaces. At 93 wide from x 30 the button ends at
        // 123, which leaves 7 pixels before the label at 130.
        QCOMPARE(ui.connectToSlackButton->geometry(), QRect(30, 250, 20, 16));
        // Beside the "Add to Slack" picture (93 wide once the window sizes it).
        QCOMPARE(ui.slackSyncLabel->geometry(), QRect(130, 241, 491, 38));
        QVERIFY(ui.slackSyncLabel->wordWrap());
        QCOMPARE(ui.slackSyncLabel->parentWidget(), ui.centralwidget);
        QCOMPARE(ui.layoutWidget2->geometry(), QRect(60, 160, 111, 58));
        // Beside the status name, what decides it when not the user.
        QCOMPARE(ui.verticalLayout_3->indexOf(ui.statusReasonLabel), 2);
        QCOMPARE(ui.slackErrorLabel->geometry(), QRect(20, 90, 231, 20));
        QCOMPARE(ui.layoutWidget->geometry(), QRect(30, 10, 212, 112));
        // Wider and taller than first drawn (137 x 42), so that both check boxes
        // show their whole text.
        QCOMPARE(ui.layoutWidget1->geometry(), QRect(10, 120, 170, 46));
        QCOMPARE(ui.colorPickerButton->geometry(), QRect(50, 50, 181, 32));
        // The corner alone is compared; the width and height of the menu bar are left open.
        QCOMPARE(ui.menubar->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(window.menuBar(), ui.menubar);
        QCOMPARE(window.centralWidget(), ui.centralwidget);
    }

    void parentsAndLayouts()
    {
        QCOMPARE(ui.slackErrorLabel->parentWidget(), ui.tab);
        QCOMPARE(ui.statusButton1->parentWidget(), ui.layoutWidget);
        // indexOf gives -1 for a widget that is not in the layout, so these checks prove
        // membership as well as order.
        QCOMPARE(ui.verticalLayout->indexOf(ui.statusButton1), 0);
        QCOMPARE(ui.verticalLayout->indexOf(ui.statusButton2), 1);
        QCOMPARE(ui.verticalLayout->indexOf(ui.statusButton3), 2);
        QCOMPARE(ui.verticalLayout_2->indexOf(ui.updateLightCheckBox), 0);
        QCOMPARE(ui.verticalLayout_2->indexOf(ui.updateSlackCheckBox), 1);
        QCOMPARE(ui.verticalLayout_3->indexOf(ui.label), 0);
        QCOMPARE(ui.verticalLayout_3->indexOf(ui.statusLabel), 1);
        // Keeps the "Status:" caption and the status name directly under each other, without a
        // gap.
        QCOMPARE(ui.verticalLayout_3->spacing(), 0);
        // A layout without margins of its own can take them from the style, so the zeros have to
        // be set in the form to look the same on each platform.
        for (QLayout *layout : {static_cast<QLayout *>(ui.verticalLayout),
                                static_cast<QLayout *>(ui.verticalLayout_2),
                                static_cast<QLayout *>(ui.verticalLayout_3)})
            QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(ui.colorPickerButton->parentWidget(), ui.tab_2);
        QCOMPARE(ui.colorPreviewWidget->parentWidget(), ui.centralwidget);
    }

    // The window's code builds on these starting points. With the slider at 0, a first status
    // whose largest component is 255 moves it to 98 and so causes a scaled report, while a black
    // status leaves it where it is.
    void initialStates()
    {
        QVERIFY(ui.updateLightCheckBox->isChecked());
        QVERIFY(ui.updateLightCheckBox->isEnabled());
        // Disabled until the window finds a Slack connection. It is checkable all the same, so
        // enabling it is enough to let the user tick it.
        QVERIFY(!ui.updateSlackCheckBox->isChecked());
        QVERIFY(!ui.updateSlackCheckBox->isEnabled());
        QVERIFY(ui.updateSlackCheckBox->isCheckable());
        for (QPushButton *button : {ui.statusButton1, ui.statusButton2, ui.statusButton3}) {
            QVERIFY(button->isEnabled());
            // A click switches the status but does not leave the button held down, so the buttons
            // do not show which status is active.
            QVERIFY(!button->isCheckable());
        }
        QVERIFY(ui.slackErrorLabel->text().isEmpty());
        QVERIFY(ui.errorMessage->text().isEmpty());
        QCOMPARE(ui.slackErrorLabel->alignment(), Qt::AlignCenter);
        QCOMPARE(ui.errorMessage->alignment(), Qt::AlignCenter);
        QCOMPARE(ui.brightnessSlider->orientation(), Qt::Vertical);
        QCOMPARE(ui.brightnessSlider->minimum(), 0);
        // The top position, 99, scales the largest component to the full 255. A colour that
        // already has a 255 is placed one step lower, at 98.
        QCOMPARE(ui.brightnessSlider->maximum(), 99);
        QCOMPARE(ui.brightnessSlider->value(), 0);
        QVERIFY(ui.label->font().bold());
        // The casts let the comparison compile both where weight() returns an int and where it
        // returns an enum.
        QCOMPARE(int(ui.label->font().weight()), int(QFont::Bold));
        QVERIFY(!ui.statusLabel->font().bold());
        QCOMPARE(int(ui.statusLabel->font().weight()), int(QFont::Normal));
        QCOMPARE(ui.label->alignment(), Qt::AlignCenter);
        QCOMPARE(ui.statusLabel->alignment(), Qt::AlignCenter);
        // The form leaves the tool tips empty. The one for the light box is set by the window's
        // own code when it opens.
        QVERIFY(ui.updateLightCheckBox->toolTip().isEmpty());
        QVERIFY(ui.updateSlackCheckBox->toolTip().isEmpty());
    }

    // "Customize" keeps exactly its two items; the options have a menu of
    // their own after it.
    void customizeMenu()
    {
        // A menu bar lists its menus as actions, and menu() leads from such an action to the menu
        // itself.
        const QList<QAction *> menus = ui.menubar->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus.first()->menu(), ui.menuCustomize);
        const QList<QAction *> actions = ui.menuCustomize->actions();
        // The count includes hidden actions: "Reconfigure Slack" is invisible at first but keeps
        // its place in the list, so showing it later needs no insertion.
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0], ui.actionCustomize_Statuses);
        QCOMPARE(actions[1], ui.actionReconfigure_Slack);
        QVERIFY(ui.actionCustomize_Statuses->isVisible());
        QVERIFY(!ui.actionReconfigure_Slack->isVisible());
        // The actions belong to the window rather than to the menu, so taking one out of the menu
        // does not delete it.
        QCOMPARE(ui.actionCustomize_Statuses->parent(), &window);
        QCOMPARE(ui.actionReconfigure_Slack->parent(), &window);
    }

    // Entries are checked by index: 3, 6 and 12 are separators, which makes the groups 0 to 2, 4
    // to 5, 7 to 11, and 13. An entry added in the middle shifts those after it, so the count and
    // the later indexes have to change together.
    void optionsMenu()
    {
        QCOMPARE(ui.menubar->actions().at(1)->menu(), ui.menuOptions);
        QCOMPARE(ui.menuOptions->title(), QStringLiteral("Options"));
        QList<QAction *> actions = ui.menuOptions->actions();
        // A failed QCOMPARE returns from the function, so the indexes below are not used on a
        // shorter list.
        QCOMPARE(actions.size(), 14);
        // After the options, a separator, the automatic sources ("During
        // calls" with "Change nothing" and the three statuses, checked one at
        // a time, and the screen lock, on by default), a separator, then
        // where the Slack token is kept (shown only while connected),
        // "Disconnect Slack", "Follow Slack" (enabled while connected) and its
        // two submenus, then a separator and "MQTT…".
        QVERIFY(actions[3]->isSeparator());
        QCOMPARE(actions[4]->menu(), ui.menuDuringCalls);
        QCOMPARE(ui.menuDuringCalls->title(), QStringLiteral("During calls"));
        const QList<QAction *> callActions = {ui.actionCallChangeNothing, ui.actionCallStatus1,
                                              ui.actionCallStatus2, ui.actionCallStatus3};
        // Compares the pointers in order, so two swapped statuses fail even though both are
        // present.
        QCOMPARE(ui.menuDuringCalls->actions(), callActions);
        QCOMPARE(ui.actionCallChangeNothing->text(), QStringLiteral("Change nothing"));
        for (QAction *action : callActions)
            QVERIFY(action->isCheckable());
        QCOMPARE(actions[5], ui.actionTurnLightOffWhileLocked);
        QCOMPARE(ui.actionTurnLightOffWhileLocked->text(),
                 QStringLiteral("Turn the light off while the screen is locked"));
        QVERIFY(ui.actionTurnLightOffWhileLocked->isCheckable());
        QVERIFY(actions[6]->isSeparator());
        QCOMPARE(actions[7], ui.actionSlackTokenLocation);
        // The token entry has to be both hidden and disabled at first, whereas "Disconnect Slack"
        // and "Follow Slack" are checked below just for being disabled.
        QVERIFY(!ui.actionSlackTokenLocation->isVisible());
        QVERIFY(!ui.actionSlackTokenLocation->isEnabled());
        QCOMPARE(actions[8], ui.actionDisconnectSlack);
        QCOMPARE(ui.actionDisconnectSlack->text(), QStringLiteral("Disconnect Slack"));
        QVERIFY(!ui.actionDisconnectSlack->isEnabled());
        QCOMPARE(actions[9], ui.actionFollowSlack);
        QCOMPARE(ui.actionFollowSlack->text(), QStringLiteral("Follow Slack"));
        QVERIFY(ui.actionFollowSlack->isCheckable());
        QVERIFY(!ui.actionFollowSlack->isEnabled());
        QCOMPARE(actions[10]->menu(), ui.menuSlackDnd);
        QCOMPARE(ui.menuSlackDnd->title(), QStringLiteral("When Slack's Do Not Disturb is on"));
        QCOMPARE(actions[11]->menu(), ui.menuSlackOther);
        QCOMPARE(ui.menuSlackOther->title(), QStringLiteral("When Slack shows another status"));
        // Both submenus follow the pattern of "During calls": "Change nothing" first, then three
        // more choices. The texts of those three are not compared here.
        for (QMenu *menu : {ui.menuSlackDnd, ui.menuSlackOther}) {
            QCOMPARE(menu->actions().size(), 4);
            QCOMPARE(menu->actions().first()->text(), QStringLiteral("Change nothing"));
            for (QAction *action : menu->actions())
                QVERIFY(action->isCheckable());
        }
        QVERIFY(actions[12]->isSeparator());
        QCOMPARE(actions[13], ui.actionMqtt);
        QCOMPARE(ui.actionMqtt->text(), QStringLiteral("MQTT…"));
        // Cuts the list down to the three plain options for the loop below. This has to come after
        // the checks by index, since entry 3 and those after it are gone from here on.
        actions = actions.mid(0, 3);
        const QList<QAction *> expected = {ui.actionKeepRunningInTray, ui.actionStartAtLogin,
                                           ui.actionTurnLightOffOnQuit};
        QCOMPARE(actions, expected);
        const QStringList texts = {"Keep running in the tray when closed", "Start at login",
                                   "Turn the light off when Nudora quits"};
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(actions[i]->text(), texts[i]);
            QVERIFY(actions[i]->isCheckable());
            // The form itself starts with these three options off.
            QVERIFY(!actions[i]->isChecked());
            QCOMPARE(actions[i]->parent(), &window);
        }
    }

    // Qt Test calls this after initTestCase, so the widgets exist and their texts are read while
    // the rows are built. With one row per text, a mismatch is reported under its own name and the
    // remaining rows still run.
    void texts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("title") << window.windowTitle() << "Nudora: The Do-Not-Disturb Light";
        QTest::newRow("customize action")
            << ui.actionCustomize_Statuses->text() << "Customize Statuses";
        QTest::newRow("reconfigure action")
            << ui.actionReconfigure_Slack->text() << "Reconfigure Slack";
        // An empty expected text is a check too: the form must not leave sample text in a label
        // that stays blank until there is something to report.
        QTest::newRow("slackErrorLabel") << ui.slackErrorLabel->text() << "";
        // The wording of the form, not what the user sees: the opened window replaces it with the
        // stored status names.
        QTest::newRow("statusButton1") << ui.statusButton1->text() << "Set Status to Available";
        QTest::newRow("statusButton2") << ui.statusButton2->text() << "Set Status to Busy";
        QTest::newRow("statusButton3")
            << ui.statusButton3->text() << "Set Status to Do Not Disturb";
        QTest::newRow("updateLightCheckBox")
            << ui.updateLightCheckBox->text() << "Update Light Color";
        QTest::newRow("updateSlackCheckBox") << ui.updateSlackCheckBox->text() << "Update Slack";
        QTest::newRow("tab") << ui.tabWidget->tabText(0) << "Status";
        QTest::newRow("colorPickerButton") << ui.colorPickerButton->text() << "Select a Color";
        QTest::newRow("tab_2") << ui.tabWidget->tabText(1) << "Color Picker";
        QTest::newRow("errorMessage") << ui.errorMessage->text() << "";
        QTest::newRow("slackSyncLabel") << ui.slackSyncLabel->text() << "";
        QTest::newRow("connectToSlackButton") << ui.connectToSlackButton->text() << "";
        QTest::newRow("label") << ui.label->text() << "Status:";
        // The form's own text. On a first start the window overwrites it with "Available", the
        // name of the first status.
        QTest::newRow("statusLabel") << ui.statusLabel->text() << "Do Not Disturb";
        QTest::newRow("menu") << ui.menuCustomize->title() << "Customize";
    }

    void texts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Object names count at run time, because tests find widgets by them, for instance
    // "brightnessSlider". A field renamed without its object name would still compile but could no
    // longer be found under the new name. Actions, layouts and widgets fit in one list because
    // QObject is their common base.
    void objectNamesMatchFields()
    {
        const QList<QObject *> objects = {ui.actionCustomize_Statuses,
                                          ui.actionReconfigure_Slack,
                                          ui.centralwidget,
                                          ui.tabWidget,
                                          ui.tab,
                                          ui.slackErrorLabel,
                                          ui.layoutWidget,
                                          ui.verticalLayout,
                                          ui.statusButton1,
                                          ui.statusButton2,
                                          ui.statusButton3,
                                          ui.layoutWidget1,
                                          ui.verticalLayout_2,
                                          ui.updateLightCheckBox,
                                          ui.updateSlackCheckBox,
                                          ui.tab_2,
                                          ui.colorPickerButton,
                                          ui.colorPreviewWidget,
                                          ui.brightnessSlider,
                                          ui.errorMessage,
                                          ui.slackSyncLabel,
                                          ui.connectToSlackButton,
                                          ui.layoutWidget2,
                                          ui.verticalLayout_3,
                                          ui.label,
                                          ui.statusLabel,
                                          ui.menubar,
                                          ui.menuCustomize};
        // Has to follow the order of the list above, since the two are matched by index: entry 18
        // is the brightness slider in both. A new object goes in at the same place in each list.
        const QStringList names = {"actionCustomize_Statuses",
                                   "actionReconfigure_Slack",
                                   "centralwidget",
                                   "tabWidget",
                                   "tab",
                                   "slackErrorLabel",
                                   "layoutWidget",
                                   "verticalLayout",
                                   "statusButton1",
                                   "statusButton2",
                                   "statusButton3",
                                   "layoutWidget1",
                                   "verticalLayout_2",
                                   "updateLightCheckBox",
                                   "updateSlackCheckBox",
                                   "tab_2",
                                   "colorPickerButton",
                                   "colorPreviewWidget",
                                   "brightnessSlider",
                                   "errorMessage",
                                   "slackSyncLabel",
                                   "connectToSlackButton",
                                   "layoutWidget2",
                                   "verticalLayout_3",
                                   "label",
                                   "statusLabel",
                                   "menubar",
                                   "menuCustomize"};
        // An entry added to one list alone stops the test here, before the loop could read past
        // the end of the shorter one.
        QCOMPARE(objects.size(), names.size());
        for (int i = 0; i < objects.size(); ++i)
            QCOMPARE(objects[i]->objectName(), names[i]);
    }
};

// QTEST_MAIN also provides the application object the widgets need. The moc output follows because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
