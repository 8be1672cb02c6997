// MainWindow's options and tray icon: "Keep running in the tray when closed",
// "Start at login" and "Turn the light off when Nudora quits" in the Options
// menu (shown in the tray menu too), the icon that shows the current status,
// and the window kept in the tray at start.

#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "core/nudoracore.h"
#include "ui/messagestyle.h"
#include "ui/settingserrorbox.h"
#include "ui/trayicon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QSystemTrayIcon>

// The options show the core's state; toggling one sends the change, and a
// change from elsewhere moves the check mark. The tray icon is built only
// where the desktop offers a tray, showing the Options menu's actions; without
// one, keeping the window in the tray is not offered.
void MainWindow::setUpOptionsAndTray()
{
    const AppOptions &options = core.options();
    for (AppOption option : {AppOption::KeepRunningInTray, AppOption::TurnLightOffOnQuit,
                             AppOption::TurnLightOffWhileLocked, AppOption::FollowSlack})
        showOption(option, options.isOn(option));
    {
        const QSignalBlocker loginBlocker(ui->actionStartAtLogin);
        ui->actionStartAtLogin->setChecked(core.startsAtLogin());
    }
    connect(&options, &AppOptions::optionChanged, this, &MainWindow::showOption);
    connect(&options, &AppOptions::choiceChanged, this, &MainWindow::showChoice);
    setUpPresence();

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        ui->actionKeepRunningInTray->setEnabled(false);
        return;
    }
    trayIcon = std::make_unique<TrayIcon>(*ui->menuOptions);
    const StatusArray &statuses = controller.statuses();
    trayIcon->setStatusNames(statuses[0].name, statuses[1].name, statuses[2].name);
    trayIcon->showStatus(controller.shownStatus().name, controller.baseColor());
    connect(trayIcon.get(), &TrayIcon::statusChosen, this, &MainWindow::chooseStatusFromTray);
    connect(trayIcon.get(), &TrayIcon::showRequested, this, &MainWindow::showAndRaise);
    connect(trayIcon.get(), &TrayIcon::quitRequested, this, &MainWindow::quit);
}

void MainWindow::showOption(AppOption option, bool on)
{
    QAction *action = nullptr;
    switch (option) {
    case AppOption::KeepRunningInTray:
        action = ui->actionKeepRunningInTray;
        break;
    case AppOption::TurnLightOffOnQuit:
        action = ui->actionTurnLightOffOnQuit;
        break;
    case AppOption::TurnLightOffWhileLocked:
        action = ui->actionTurnLightOffWhileLocked;
        break;
    case AppOption::FollowSlack:
        action = ui->actionFollowSlack;
        break;
    }
    const QSignalBlocker blocker(action);
    action->setChecked(on);
}

void MainWindow::showAtStart(bool inTray)
{
    if (inTray && canHideInTray()) {
        // Hidden, the window does not count as open (as when closed into the
        // tray): closing another window must not end the program.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        return;
    }
    show();
}

bool MainWindow::canHideInTray() const
{
    return trayIcon && trayIcon->isVisible() && core.options().isOn(AppOption::KeepRunningInTray);
}

void MainWindow::quit()
{
    quitting = true;
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (quitting || !canHideInTray()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // Hidden, the window no longer counts as open: closing another window
    // (a customisation form) must not end the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    hide();
    event->ignore();
    if (!trayNoticeShown) {
        trayNoticeShown = true;
        trayIcon->showNotice(QStringLiteral("Nudora keeps running"),
                             QStringLiteral("Nudora is still running in the tray. Choose "
                                            "\"Quit\" in its menu to end it."));
    }
}

void MainWindow::chooseStatusFromTray(int number)
{
    if (!controller.chooseStatus(number))
        trayIcon->showNotice(QStringLiteral("Status not changed"),
                             QStringLiteral("Slack asked Nudora to slow down; the status "
                                            "buttons are paused for a few seconds."));
}

void MainWindow::on_actionKeepRunningInTray_toggled(bool checked)
{
    showSettingsError(core.options().set(AppOption::KeepRunningInTray, checked));
}

void MainWindow::on_actionTurnLightOffOnQuit_toggled(bool checked)
{
    showSettingsError(core.options().set(AppOption::TurnLightOffOnQuit, checked));
}

// The check mark follows the entry: when it cannot be written or removed, the
// mark goes back and the reason shows in red.
void MainWindow::on_actionStartAtLogin_toggled(bool checked)
{
    QString error;
    if (core.setStartAtLogin(checked, &error)) {
        showOptionMessage(QString());
        return;
    }
    const QSignalBlocker blocker(ui->actionStartAtLogin);
    ui->actionStartAtLogin->setChecked(!checked);
    showOptionMessage(error);
}

// The status bar holds the options' message, apart from the light's line; it
// is made with the first message and stays until the next change succeeds.
void MainWindow::showOptionMessage(const QString &text)
{
    if (text.isEmpty() && !findChild<QStatusBar *>())
        return;
    showAsError(statusBar());
    statusBar()->showMessage(text);
}
