// MainWindow's automatic sources: the "During calls" submenu and "Turn the
// light off while the screen is locked" in the Options menu, kept in
// settings.ini; the watchers they switch on, which tell the controller about
// calls and the screen lock; and the reason shown beside the status.

#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "presence/awaywatcher.h"
#include "presence/callwatcher.h"
#include "settings/appoptions.h"
#include "settings/settingsstore.h"
#include "ui/mnemonictext.h"
#include "ui/settingserrorbox.h"

#include <QActionGroup>
#include <QSignalBlocker>

QString MainWindow::reasonText() const
{
    if (controller->isAway())
        return QStringLiteral("away");
    if (controller->reason() == StatusController::Reason::Call)
        return QStringLiteral("in a call");
    return QString();
}

void MainWindow::setUpPresence()
{
    QAction *const callActions[] = {ui->actionCallChangeNothing, ui->actionCallStatus1,
                                    ui->actionCallStatus2, ui->actionCallStatus3};
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    const int callStatus = readCallStatus(*settings);
    for (int number = 0; number <= 3; ++number) {
        QAction *action = callActions[number];
        group->addAction(action);
        action->setChecked(number == callStatus);
        connect(action, &QAction::triggered, this, [this, number] { chooseCallStatus(number); });
    }
    controller->setCallStatus(callStatus);
    watchCalls(callStatus != 0);

    const bool offWhileLocked = readAppOption(*settings, AppOption::TurnLightOffWhileLocked);
    {
        const QSignalBlocker blocker(ui->actionTurnLightOffWhileLocked);
        ui->actionTurnLightOffWhileLocked->setChecked(offWhileLocked);
    }
    watchScreenLock(offWhileLocked);
}

void MainWindow::showCallStatusNames()
{
    const StatusArray &statuses = controller->statuses();
    ui->actionCallStatus1->setText(mnemonicFreeText(statuses[0].name));
    ui->actionCallStatus2->setText(mnemonicFreeText(statuses[1].name));
    ui->actionCallStatus3->setText(mnemonicFreeText(statuses[2].name));
}

void MainWindow::chooseCallStatus(int number)
{
    showSettingsError(writeCallStatus(*settings, number));
    controller->setCallStatus(number);
    watchCalls(number != 0);
}

void MainWindow::on_actionTurnLightOffWhileLocked_toggled(bool checked)
{
    showSettingsError(writeAppOption(*settings, AppOption::TurnLightOffWhileLocked, checked));
    watchScreenLock(checked);
}

// The watcher lives only while the option is on; dropping it releases the
// sleep inhibitor it holds and leaves the controller not away.
void MainWindow::watchScreenLock(bool on)
{
    if (!on) {
        delete awayWatcher;
        controller->setAway(false);
        showPresenceAvailability();
        return;
    }
    if (awayWatcher)
        return;
    awayWatcher = createAwayWatcher(this);
    // Direct: the light is off before the watcher lets the machine sleep.
    connect(awayWatcher, &AwayWatcher::awayChanged, controller, &StatusController::setAway,
            Qt::DirectConnection);
    connect(awayWatcher, &AwayWatcher::availableChanged, this,
            &MainWindow::showPresenceAvailability);
    controller->setAway(awayWatcher->isAway());
    showPresenceAvailability();
}

// Stopped, the call watcher has ended any call it reported.
void MainWindow::watchCalls(bool on)
{
    if (!callWatcher) {
        if (!on)
            return;
        callWatcher = new CallWatcher(this);
        connect(callWatcher, &CallWatcher::inCallChanged, controller, &StatusController::setInCall);
    }
    if (on)
        callWatcher->start();
    else
        callWatcher->stop();
}

// An option that cannot work on this system says so in its tool tip.
void MainWindow::showPresenceAvailability()
{
    const bool lockKnown = !awayWatcher || awayWatcher->available();
    ui->actionTurnLightOffWhileLocked->setToolTip(
        lockKnown ? QString()
                  : QStringLiteral("Nudora cannot tell on this system when the screen is "
                                   "locked or the computer sleeps."));
}
