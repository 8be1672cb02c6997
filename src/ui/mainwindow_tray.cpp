// MainWindow's options and tray icon: "Keep running in the tray when closed",
// "Start at login" and "Turn the light off when Nudora quits", in the Options
// menu and in the tray menu, and the icon that shows the current status.

#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "desktop/autostart.h"
#include "settings/appoptions.h"
#include "settings/settingsstore.h"
#include "ui/settingserrorbox.h"
#include "ui/trayicon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QSystemTrayIcon>

// The options take their state without writing it back: from settings.ini, and
// for "Start at login" from the entry itself. The tray icon is built only where
// the desktop offers a tray; without one, keeping the window in the tray is
// not offered.
void MainWindow::setUpOptionsAndTray()
{
    {
        const QSignalBlocker trayBlocker(ui->actionKeepRunningInTray);
        const QSignalBlocker loginBlocker(ui->actionStartAtLogin);
        const QSignalBlocker lightBlocker(ui->actionTurnLightOffOnQuit);
        ui->actionKeepRunningInTray->setChecked(
            readAppOption(*settings, AppOption::KeepRunningInTray));
        ui->actionStartAtLogin->setChecked(Autostart::isEnabled());
        ui->actionTurnLightOffOnQuit->setChecked(
            readAppOption(*settings, AppOption::TurnLightOffOnQuit));
    }
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &MainWindow::turnLightOffIfChosen);
    setUpPresence();

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        ui->actionKeepRunningInTray->setEnabled(false);
        return;
    }
    trayIcon = std::make_unique<TrayIcon>(QList<QAction *>{
        ui->actionKeepRunningInTray, ui->actionStartAtLogin, ui->actionTurnLightOffOnQuit});
    const StatusArray &statuses = controller->statuses();
    trayIcon->setStatusNames(statuses[0].name, statuses[1].name, statuses[2].name);
    trayIcon->showStatus(controller->shownStatus().name, controller->baseColor());
    connect(trayIcon.get(), &TrayIcon::statusChosen, this, &MainWindow::chooseStatusFromTray);
    connect(trayIcon.get(), &TrayIcon::showRequested, this, &MainWindow::showAndRaise);
    connect(trayIcon.get(), &TrayIcon::quitRequested, this, &MainWindow::quit);
}

void MainWindow::quit()
{
    quitting = true;
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (quitting || !trayIcon || !trayIcon->isVisible() ||
        !ui->actionKeepRunningInTray->isChecked()) {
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
    if (!controller->chooseStatus(number))
        trayIcon->showNotice(QStringLiteral("Status not changed"),
                             QStringLiteral("Slack asked Nudora to slow down; the status "
                                            "buttons are paused for a few seconds."));
}

void MainWindow::on_actionKeepRunningInTray_toggled(bool checked)
{
    showSettingsError(writeAppOption(*settings, AppOption::KeepRunningInTray, checked));
}

void MainWindow::on_actionTurnLightOffOnQuit_toggled(bool checked)
{
    showSettingsError(writeAppOption(*settings, AppOption::TurnLightOffOnQuit, checked));
}

// The check mark follows the entry: when it cannot be written or removed, the
// mark goes back and the reason shows in red.
void MainWindow::on_actionStartAtLogin_toggled(bool checked)
{
    QString error;
    if (Autostart::setEnabled(checked, &error)) {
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
    statusBar()->setStyleSheet(QStringLiteral("QStatusBar { color : red; }"));
    statusBar()->showMessage(text);
}

void MainWindow::turnLightOffIfChosen()
{
    if (ui->actionTurnLightOffOnQuit->isChecked())
        controller->turnLightOff();
}
