// MainWindow's automatic sources: the "During calls" submenu, the two
// submenus of "Follow Slack" and "Turn the light off while the screen is
// locked" in the Options menu, which show the core's options and send their
// changes; and the reason shown beside the status.

#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "core/nudoracore.h"
#include "ui/mnemonictext.h"
#include "ui/settingserrorbox.h"

#include <QActionGroup>

QString MainWindow::reasonText() const
{
    // Being away hides any other reason: a user who is away during a call gets "away", not "in a
    // call". A status the user chose gives an empty text, for which showShown leaves out the dash.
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
    for (AppChoice choice :
         {AppChoice::CallStatus, AppChoice::SlackDndStatus, AppChoice::SlackOtherStatus}) {
        const std::array<QAction *, 4> actions = choiceActions(choice);
        // Each submenu has its own exclusive group, so checking one entry unchecks the others of
        // that choice and leaves the other two submenus alone. The window owns the groups.
        auto *group = new QActionGroup(this);
        group->setExclusive(true);
        for (int number = 0; number <= 3; ++number) {
            QAction *action = actions[std::size_t(number)];
            group->addAction(action);
            // Uses triggered, not toggled: setChecked does not emit triggered, so showChoice can
            // move the mark without storing the choice again. The lambda copies choice and number
            // because both loop variables are gone when it runs.
            connect(action, &QAction::triggered, this, [this, choice, number] {
                showSettingsError(core.options().setChoice(choice, number));
            });
        }
        // Comes after the loop, when all four actions are in the group and checking one unchecks
        // the rest.
        showChoice(choice, core.options().choice(choice));
    }
    connect(&core, &NudoraCore::lockSourceChanged, this, &MainWindow::showPresenceAvailability);
    showPresenceAvailability();
    setUpSlackFollowing();
}

// The position in the array is the stored number: 0 is "Change nothing" and 1 to 3 are the
// statuses. Number 2 of SlackDndStatus thus gives actionSlackDndStatus2. CallStatus leaves the
// switch and takes the last return.
std::array<QAction *, 4> MainWindow::choiceActions(AppChoice choice) const
{
    switch (choice) {
    case AppChoice::SlackDndStatus:
        return {ui->actionSlackDndChangeNothing, ui->actionSlackDndStatus1,
                ui->actionSlackDndStatus2, ui->actionSlackDndStatus3};
    case AppChoice::SlackOtherStatus:
        return {ui->actionSlackOtherChangeNothing, ui->actionSlackOtherStatus1,
                ui->actionSlackOtherStatus2, ui->actionSlackOtherStatus3};
    case AppChoice::CallStatus:
        break;
    }
    return {ui->actionCallChangeNothing, ui->actionCallStatus1, ui->actionCallStatus2,
            ui->actionCallStatus3};
}

void MainWindow::showChoice(AppChoice choice, int number)
{
    // number must be 0 to 3, as operator[] does not check the range. The exclusive group removes
    // the previous mark.
    choiceActions(choice)[std::size_t(number)]->setChecked(true);
}

// Despite its name, it renames the entries of all three submenus. Entry 0 keeps its text, so
// statuses[0] goes to actions[1] and statuses[2] to actions[3].
void MainWindow::showCallStatusNames()
{
    const StatusArray &statuses = controller.statuses();
    for (AppChoice choice :
         {AppChoice::CallStatus, AppChoice::SlackDndStatus, AppChoice::SlackOtherStatus}) {
        const std::array<QAction *, 4> actions = choiceActions(choice);
        for (std::size_t i = 0; i < 3; ++i)
            actions[i + 1]->setText(mnemonicFreeText(statuses[i].name));
    }
}

void MainWindow::on_actionTurnLightOffWhileLocked_toggled(bool checked)
{
    showSettingsError(core.options().set(AppOption::TurnLightOffWhileLocked, checked));
}

// An option that cannot work on this system says so in its tool tip.
void MainWindow::showPresenceAvailability()
{
    // Only the tool tip changes; unlike "Follow Slack" without a connection, the action stays
    // enabled and the option can still be set.
    ui->actionTurnLightOffWhileLocked->setToolTip(
        core.lockIsKnown() ? QString()
                           : QStringLiteral("Nudora cannot tell on this system when the screen is "
                                            "locked or the computer sleeps."));
}
