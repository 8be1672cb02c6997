// MainWindow's Slack side: the account's connection state and where its
// token is kept, the Slack dialog, the status update with its rate-limit pause, and the line
// that says when Slack does not have the current status.

#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "config/appconfig.h"
#include "slack/slackstatuspublisher.h"
#include "core/nudoracore.h"
#include "ui/messagestyle.h"
#include "ui/pngicon.h"
#include "ui/slackdialog.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QSignalBlocker>

#include <memory>

Q_LOGGING_CATEGORY(lcSlackWindow, "nudora.slack.window")

namespace {

// The line that says why Slack does not show the current status; empty when
// it does.
QString slackSyncText(SlackStatusPublisher::Sync sync, const QString &reason,
                      const QString &refusedName)
{
    using Sync = SlackStatusPublisher::Sync;
    switch (sync) {
    case Sync::Current:
        return QString();
    case Sync::Unreachable:
        return QStringLiteral("Slack not updated (%1). Trying again.").arg(reason);
    case Sync::RateLimited:
        return QStringLiteral("Slack not updated yet: too many updates. Trying again shortly.");
    case Sync::Refused:
        return QStringLiteral("Slack refused the status \"%1\": %2.").arg(refusedName, reason);
    case Sync::TokenRefused:
        return QStringLiteral("Slack refused the connection (%1). Please reconnect: Customize > "
                              "Reconfigure Slack.")
            .arg(reason);
    }
    return QString();
}

} // namespace

void MainWindow::showSlackTokenLocation()
{
    const QString text = core.slackAccount().locationText();
    ui->actionSlackTokenLocation->setText(text);
    ui->actionSlackTokenLocation->setVisible(!text.isEmpty());
}

// Forgets the connection at once, as on a first start, and deletes the
// credentials from the keyring and settings.ini.
void MainWindow::on_actionDisconnectSlack_triggered()
{
    core.slackAccount().disconnect();
}

// A token on its way from the keyring counts as connected for the buttons:
// the status the user chooses meanwhile reaches Slack once it is there.
void MainWindow::showSlackConnection()
{
    const SlackAccount::State state = core.slackAccount().state();
    const bool connected = controller.isSlackConnected();
    ui->updateSlackCheckBox->setEnabled(connected);
    ui->updateSlackCheckBox->setToolTip(
        connected ? QStringLiteral("Check to enable updates to slack on status change")
                  : QStringLiteral("Click the 'Add to Slack' button below to enable"));
    const bool offerSignIn = !connected && state != SlackAccount::State::Waiting;
    ui->connectToSlackButton->setVisible(offerSignIn);
    ui->actionReconfigure_Slack->setVisible(connected);
    ui->actionDisconnectSlack->setEnabled(connected);
    showSlackTokenLocation();
    // Only a button that shows needs its picture decoded.
    if (offerSignIn && ui->connectToSlackButton->icon().isNull())
        ui->connectToSlackButton->setIcon(pngIcon(QStringLiteral(":/images/add_to_slack.png")));
}
void MainWindow::showSlackEnabled(bool enabled)
{
    const QSignalBlocker blocker(ui->updateSlackCheckBox);
    ui->updateSlackCheckBox->setChecked(enabled);
}

// A new modal dialog each time; the credentials it obtains are stored before
// it closes, the token is read again as it closes, accepted or not, and the
// dialog is released once exec() has returned.
void MainWindow::on_connectToSlackButton_clicked()
{
    // A build made without NUDORA_SLACK_CLIENT_ID has no Slack app to sign in to.
    if (AppConfig::current().slackClientId.isEmpty()) {
        qCWarning(lcSlackWindow) << "Slack sign-in not offered: this build has no Slack client id";
        showAsError(ui->slackErrorLabel);
        ui->slackErrorLabel->setText(
            QStringLiteral("This build of Nudora has no Slack app configured, so it cannot "
                           "connect to Slack."));
        return;
    }
    const auto dialog = std::make_unique<SlackDialog>();
    connect(dialog.get(), &SlackDialog::credentialsObtained, &core.slackAccount(),
            &SlackAccount::signIn);
    dialog->exec();
    // Accepted or not, a connected window has Slack updates on again.
    if (controller.isSlackConnected())
        controller.setSlackEnabled(true);
}

void MainWindow::on_actionReconfigure_Slack_triggered()
{
    on_connectToSlackButton_clicked();
}

// The controller asks only after the command that found no usable token has
// returned, so no other process waits on this box.
void MainWindow::askToReconnectSlack()
{
    QMessageBox box;
    box.setText(QStringLiteral("Unable to send status to Slack. Please reconnect your Slack "
                               "Account by going to menu option: Customize > Reconfigure "
                               "Slack."));
    box.exec();
}

// Unchecking "Update Slack" gives up on the status that has not arrived.
void MainWindow::on_updateSlackCheckBox_toggled(bool checked)
{
    controller.setSlackEnabled(checked);
}

// Slack answered with a rate limit: the status buttons pause while the
// controller refuses status changes.
void MainWindow::showSlackPause(bool paused)
{
    ui->statusButton1->setEnabled(!paused);
    ui->statusButton2->setEnabled(!paused);
    ui->statusButton3->setEnabled(!paused);
    showAsError(ui->slackErrorLabel);
    ui->slackErrorLabel->setText(paused ? QStringLiteral("Rate limit exceeded. One moment.")
                                        : QString());
}

void MainWindow::showSlackSync()
{
    const SlackStatusPublisher &publisher = controller.slackPublisher();
    const QString text =
        slackSyncText(publisher.sync(), publisher.syncReason(), publisher.refusedStatusName());
    ui->slackSyncLabel->setText(text.isEmpty() ? slackFollowText() : text);
}
