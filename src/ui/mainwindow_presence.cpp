// MainWindow's automatic sources: the "During calls" submenu and "Turn the
// light off while the screen is locked" in the Options menu, which show the
// core's options and send their changes; and the reason shown beside the
// status.

#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "core/nudoracore.h"
#include "ui/mnemonictext.h"
#include "ui/settingserrorbox.h"

#include <QActionGroup>

QString MainWindow::reasonText() const
{
    if (controller.isAway())
        return QStringLiteral("away");
    switch (controller.reason()) {
    case StatusController::Reason::Call:
        return QStringLiteral("in a call");
    case StatusController::Reason::Mqtt:
        return QStringLiteral("from MQTT");
    case StatusController::Reason::Slack:
        return QStringLiteral("from Slack");
    case StatusController::Reason::User:
        break;
    }
    return QString();
}

void MainWindow::setUpPresence()
{
    QAction *const callActions[] = {ui->actionCallChangeNothing, ui->actionCallStatus1,
                                    ui->actionCallStatus2, ui->actionCallStatus3};
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    for (int number = 0; number <= 3; ++number) {
        QAction *action = callActions[number];
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, number] {
            showSettingsError(core.options().setChoice(AppChoice::CallStatus, number));
        });
    }
    showChoice(AppChoice::CallStatus, core.options().choice(AppChoice::CallStatus));
    connect(&core, &NudoraCore::lockSourceChanged, this, &MainWindow::showPresenceAvailability);
    showPresenceAvailability();
}

void MainWindow::showChoice(AppChoice choice, int number)
{
    if (choice != AppChoice::CallStatus)
        return;
    QAction *const callActions[] = {ui->actionCallChangeNothing, ui->actionCallStatus1,
                                    ui->actionCallStatus2, ui->actionCallStatus3};
    callActions[number]->setChecked(true);
}

void MainWindow::showCallStatusNames()
{
    const StatusArray &statuses = controller.statuses();
    ui->actionCallStatus1->setText(mnemonicFreeText(statuses[0].name));
    ui->actionCallStatus2->setText(mnemonicFreeText(statuses[1].name));
    ui->actionCallStatus3->setText(mnemonicFreeText(statuses[2].name));
}

void MainWindow::on_actionTurnLightOffWhileLocked_toggled(bool checked)
{
    showSettingsError(core.options().set(AppOption::TurnLightOffWhileLocked, checked));
}

// An option that cannot work on this system says so in its tool tip.
void MainWindow::showPresenceAvailability()
{
    ui->actionTurnLightOffWhileLocked->setToolTip(
        core.lockIsKnown() ? QString()
                           : QStringLiteral("Nudora cannot tell on this system when the screen is "
                                            "locked or the computer sleeps."));
}
