// The tray icon's menu, built in the test on a window's Options menu: its
// "Options" shows the window's own option actions (the same objects) in menus
// of the tray's own, so that choosing one in the tray changes the core's
// option and the window's check mark, and its submenus' entries follow the
// window's; the tray leaves the window's menus as they were when it goes. What a desktop sees of
// the menu (over D-Bus, with a real tray) is tst_tray's; the offscreen platform shows no icon.

#include "core/nudoracore.h"
#include "hidapi_fake.h"
#include "settingsfolder.h"
#include "testwindow.h"
#include "ui/trayicon.h"
#include "widgettesthelpers.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTest>

namespace {

// The menu of the action titled `title` in `menu`; null when there is none.
const QMenu *submenuTitled(const QMenu &menu, const QString &title)
{
    const QList<QAction *> actions = menu.actions();
    for (const QAction *action : actions) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Where the tray's menu differs from the window's: each action the same
// object, each submenu one of the tray's own with the same title and the same
// actions. Empty when they agree.
QString difference(const QMenu &tray, const QMenu &window)
{
    const QList<QAction *> trayActions = tray.actions();
    const QList<QAction *> windowActions = window.actions();
    if (trayActions.size() != windowActions.size())
        return QStringLiteral("%1: %2 entries, not %3")
            .arg(window.title())
            .arg(trayActions.size())
            .arg(windowActions.size());
    for (int index = 0; index < windowActions.size(); ++index) {
        const QMenu *windowSubmenu = windowActions[index]->menu();
        if (!windowSubmenu) {
            if (trayActions[index] != windowActions[index])
                return QStringLiteral("%1: entry %2 is another action")
                    .arg(window.title())
                    .arg(index);
            continue;
        }
        const QMenu *traySubmenu = trayActions[index]->menu();
        if (!traySubmenu || traySubmenu == windowSubmenu ||
            traySubmenu->title() != windowSubmenu->title())
            return QStringLiteral("%1: entry %2 is not a submenu of the tray's own")
                .arg(window.title())
                .arg(index);
        const QString inner = difference(*traySubmenu, *windowSubmenu);
        if (!inner.isEmpty())
            return inner;
    }
    return QString();
}

} // namespace

class TestTrayIcon : public QObject
{
    Q_OBJECT

private:
    SettingsFolder settingsFolder;

private slots:
    void init()
    {
        QVERIFY(settingsFolder.isValid());
        HidFake::reset();
        QFile::remove(settingsFolder.filePath());
    }

    void optionsAreTheWindowsActions()
    {
        TestWindow window;
        const QMenu *windowOptions = child<QMenu>(&window, QStringLiteral("menuOptions"));
        const QList<QAction *> windowEntries = windowOptions->actions();
        {
            const TrayIcon tray(*windowOptions);
            QStringList labels;
            const QList<QAction *> trayEntries = tray.contextMenu().actions();
            for (const QAction *action : trayEntries)
                labels << action->text();
            QCOMPARE(labels,
                     QStringList({QString(), QString(), QString(), QString(),
                                  QStringLiteral("Show Nudora"), QString(),
                                  QStringLiteral("Options"), QString(), QStringLiteral("Quit")}));
            const QMenu *trayOptions = submenuTitled(tray.contextMenu(), QStringLiteral("Options"));
            QVERIFY(trayOptions && trayOptions != windowOptions);
            const QString differs = difference(*trayOptions, *windowOptions);
            QVERIFY2(differs.isEmpty(), qPrintable(differs));
            // A submenu's entry follows the window's.
            QMenu *windowCalls = child<QMenu>(&window, QStringLiteral("menuDuringCalls"));
            const QMenu *trayCalls = submenuTitled(*trayOptions, QStringLiteral("During calls"));
            QVERIFY(trayCalls && trayCalls->menuAction()->isEnabled());
            windowCalls->setEnabled(false);
            QVERIFY(!trayCalls->menuAction()->isEnabled());
            windowCalls->setEnabled(true);
        }
        // Gone, the tray leaves the window's menus whole.
        QCOMPARE(windowOptions->actions(), windowEntries);
        const QMenu *duringCalls = child<QMenu>(&window, QStringLiteral("menuDuringCalls"));
        QCOMPARE(duringCalls->actions().size(), 4);
    }

    // Chosen in the tray, an option reaches the core and shows in the window;
    // changed in the core, it shows in the tray.
    void choosingInTheTray()
    {
        TestWindow window;
        const TrayIcon tray(*child<QMenu>(&window, QStringLiteral("menuOptions")));
        const QMenu *trayOptions = submenuTitled(tray.contextMenu(), QStringLiteral("Options"));
        QVERIFY(trayOptions);
        AppOptions &options = window.core().options();

        QAction *lightOff = trayOptions->actions().at(2);
        QCOMPARE(lightOff->text(), QStringLiteral("Turn the light off when Nudora quits"));
        QVERIFY(!options.isOn(AppOption::TurnLightOffOnQuit));
        lightOff->trigger();
        QVERIFY(options.isOn(AppOption::TurnLightOffOnQuit));
        QVERIFY(child<QAction>(&window, QStringLiteral("actionTurnLightOffOnQuit"))->isChecked());

        const QMenu *duringCalls = submenuTitled(*trayOptions, QStringLiteral("During calls"));
        QVERIFY(duringCalls);
        QAction *busy = duringCalls->actions().at(2);
        QCOMPARE(busy->text(), QStringLiteral("Busy"));
        busy->trigger();
        QCOMPARE(options.choice(AppChoice::CallStatus), 2);
        QVERIFY(child<QAction>(&window, QStringLiteral("actionCallStatus2"))->isChecked());

        QCOMPARE(options.set(AppOption::TurnLightOffOnQuit, false), SettingsResult::Ok);
        QVERIFY(!lightOff->isChecked());
    }
};

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
