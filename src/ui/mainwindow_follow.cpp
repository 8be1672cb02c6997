// MainWindow's side of following Slack: "Follow Slack" in the Options menu,
// enabled while Slack is connected, and the Slack line's message when
// Slack's state cannot be read.

#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "core/nudoracore.h"
#include "slack/slackfollower.h"
#include "text/untrustedtext.h"
#include "ui/settingserrorbox.h"

// Runs once, from setUpPresence; a second call would double the connections.
void MainWindow::setUpSlackFollowing()
{
    // The follower and the publisher share one label. showSlackSync gives the publisher's text
    // precedence and asks slackFollowText only when that is empty.
    connect(&core.slackFollower(), &SlackFollower::problemChanged, this,
            &MainWindow::showSlackSync);
    connect(&controller, &StatusController::slackConnectionChanged, this,
            &MainWindow::showSlackFollowing);
    showSlackFollowing();
}

void MainWindow::on_actionFollowSlack_toggled(bool checked)
{
    // Reached when the user toggles the action. showOption blocks the action's signals, so a
    // change coming from the options is not written back to them.
    showSettingsError(core.options().set(AppOption::FollowSlack, checked));
}

void MainWindow::showSlackFollowing()
{
    const bool connected = controller.isSlackConnected();
    // Disabling the action leaves its check mark and the stored option as they are, so the choice
    // is still there when Slack connects again.
    ui->actionFollowSlack->setEnabled(connected);
    ui->actionFollowSlack->setToolTip(
        connected ? QString() : QStringLiteral("Connect Slack to follow its status"));
    showSlackSync();
}

QString MainWindow::slackFollowText() const
{
    const SlackFollower &follower = core.slackFollower();
    switch (follower.problem()) {
    case SlackFollower::Problem::None:
        break;
    case SlackFollower::Problem::Unreachable:
        return QStringLiteral("Slack's status could not be read (%1). Trying again.")
            .arg(displayableText(follower.problemReason(), 80));
    case SlackFollower::Problem::MissingScope:
        return QStringLiteral("Slack must allow Nudora to read your status to follow it. Please "
                              "sign in again and allow it: Customize > Reconfigure Slack.");
    case SlackFollower::Problem::TokenRefused:
        return QStringLiteral("Slack refused the connection (%1). Please reconnect: Customize > "
                              "Reconfigure Slack.")
            .arg(displayableText(follower.problemReason(), 80));
    }
    // Reached with no problem; the empty text lets showSlackSync clear the line.
    return QString();
}
