// MainWindow's Slack side: the connection state read from the stored token,
// the Slack dialog, the status update with its rate-limit pause, and the line
// that says when Slack does not have the current status.

#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "config/appconfig.h"
#include "slack/slackstatuspublisher.h"
#include "slack/slacktoken.h"
#include "slack/slacktokenstore.h"
#include "settings/settingsstore.h"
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

// Reads the credentials kept in settings.ini (an install from before the
// keyring, or one without a keyring), so that the window starts connected at
// once; the token store then moves them into the keyring, or finds those the
// keyring holds (slackCredentialsLoaded).
void MainWindow::readSlackToken()
{
    if (!settings->hasToken()) {
        qCDebug(lcSlackWindow) << "slack token not found";
        return;
    }
    connectSlack({settings->token(), settings->refreshToken(), settings->tokenExpiry()});
    qCDebug(lcSlackWindow) << "Slack token found";
}

// A token that does not decipher, or cannot be one (a line break, a space),
// still counts as a connection whose token is not usable: every update then
// asks the user to reconnect, and the token never reaches a request header.
void MainWindow::connectSlack(SlackCredentials credentials)
{
    if (!isWellFormedToken(credentials.token))
        credentials = SlackCredentials();
    controller->connectSlack(credentials);
}

void MainWindow::slackCredentialsLoaded(const SlackCredentials &credentials,
                                        SlackTokenStore::Location location)
{
    if (location != SlackTokenStore::Location::None)
        connectSlack(credentials);
    showSlackTokenLocation(location);
}

// Credentials from a sign-in: Slack is connected with them at once, and they
// are kept (keyring, or settings.ini without one).
void MainWindow::storeSlackCredentials(const SlackCredentials &credentials)
{
    connectSlack(credentials);
    tokenStore->store(credentials);
}

void MainWindow::showSlackTokenLocation(SlackTokenStore::Location location)
{
    const bool kept = location != SlackTokenStore::Location::None;
    ui->actionSlackTokenLocation->setText(SlackTokenStore::locationText(location));
    ui->actionSlackTokenLocation->setVisible(kept && controller->isSlackConnected());
    ui->actionDisconnectSlack->setEnabled(controller->isSlackConnected());
}

void MainWindow::showSlackTokenStoreFailure(const QString &reason)
{
    showOptionMessage(reason);
}

// Forgets the connection at once, as on a first start, and deletes the
// credentials from the keyring and settings.ini.
void MainWindow::on_actionDisconnectSlack_triggered()
{
    controller->disconnectSlack();
    tokenStore->remove();
    showSlackTokenLocation(SlackTokenStore::Location::None);
}

void MainWindow::showSlackConnection(bool connected)
{
    ui->updateSlackCheckBox->setEnabled(connected);
    ui->updateSlackCheckBox->setToolTip(
        connected ? QStringLiteral("Check to enable updates to slack on status change")
                  : QStringLiteral("Click the 'Add to Slack' button below to enable"));
    ui->connectToSlackButton->setVisible(!connected);
    ui->actionReconfigure_Slack->setVisible(connected);
    ui->actionDisconnectSlack->setEnabled(connected);
    if (!connected)
        ui->actionSlackTokenLocation->setVisible(false);
    // Only a button that shows needs its picture decoded.
    if (!connected && ui->connectToSlackButton->icon().isNull())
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
        ui->slackErrorLabel->setStyleSheet(QStringLiteral("QLabel { color : red; }"));
        ui->slackErrorLabel->setText(
            QStringLiteral("This build of Nudora has no Slack app configured, so it cannot "
                           "connect to Slack."));
        return;
    }
    const auto dialog = std::make_unique<SlackDialog>();
    connect(dialog.get(), &SlackDialog::credentialsObtained, this,
            &MainWindow::storeSlackCredentials);
    dialog->exec();
    // Accepted or not, a connected window has Slack updates on again.
    if (controller->isSlackConnected())
        controller->setSlackEnabled(true);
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
    controller->setSlackEnabled(checked);
}

// Slack answered with a rate limit: the status buttons pause while the
// controller refuses status changes.
void MainWindow::showSlackPause(bool paused)
{
    ui->statusButton1->setEnabled(!paused);
    ui->statusButton2->setEnabled(!paused);
    ui->statusButton3->setEnabled(!paused);
    ui->slackErrorLabel->setStyleSheet(QStringLiteral("QLabel { color : red; }"));
    ui->slackErrorLabel->setText(paused ? QStringLiteral("Rate limit exceeded. One moment.")
                                        : QString());
}

void MainWindow::showSlackSync()
{
    const SlackStatusPublisher &publisher = controller->slackPublisher();
    ui->slackSyncLabel->setText(
        slackSyncText(publisher.sync(), publisher.syncReason(), publisher.refusedStatusName()));
}
