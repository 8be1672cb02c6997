// MainWindow's Slack side: the connection state read from the stored token,
// the Slack dialog, the status update with its rate-limit pause, and the line
// that says when Slack does not have the current status.

#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "config/appconfig.h"
#include "slack/slackstatuspublisher.h"
#include "slack/slacktoken.h"
#include "status/settingsstore.h"
#include "ui/settingserrorbox.h"
#include "ui/slackdialog.h"

#include <QDebug>
#include <QMessageBox>
#include <QTimer>

#include <memory>

namespace {

// Slack asks for a pause with HTTP 429 and "Retry-After"; the status buttons
// come back after this fixed delay whatever the header says.
constexpr int rateLimitPauseMs = 3000;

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

// Reads the stored token and, when there is one, shows the window connected.
// Runs at start-up and each time a Slack dialog closes; a token that does not
// decipher still shows the window connected, and every update then asks the
// user to reconnect.
void MainWindow::setSlackToken()
{
    if (!settings->hasToken()) {
        qDebug() << "slack token not found";
        return;
    }
    // A token that cannot be one (a line break, a space) is treated like one
    // that does not decipher: it never reaches a request header.
    const QString token = settings->token();
    slackToken = isWellFormedToken(token) ? token : QString();
    slackPublisher->setToken(slackToken);
    ui->updateSlackCheckBox->setEnabled(true);
    ui->updateSlackCheckBox->setChecked(true);
    ui->updateSlackCheckBox->setToolTip(
        QStringLiteral("Check to enable updates to slack on status change"));
    ui->connectToSlackButton->hide();
    ui->actionReconfigure_Slack->setVisible(true);
    slackConnected = true;
    qDebug() << "Slack token found";
}

// A new modal dialog each time; the credentials it obtains are stored before
// it closes, the token is read again as it closes, accepted or not, and the
// dialog is released once exec() has returned.
void MainWindow::on_connectToSlackButton_clicked()
{
    const auto dialog = std::make_unique<SlackDialog>();
    slackDialog = dialog.get();
    connect(dialog.get(), &SlackDialog::credentialsObtained, this,
            &MainWindow::storeSlackCredentials);
    connect(dialog.get(), &QDialog::finished, this, &MainWindow::setSlackToken);
    dialog->exec();
}

// Credentials from a sign-in or a refresh: the token is stored; the refresh
// token and expiry stay with the publisher for this run.
void MainWindow::storeSlackCredentials(const SlackCredentials &credentials)
{
    const SettingsResult result = settings->storeToken(credentials.token);
    if (result != SettingsResult::Ok)
        showSettingsError(result);
    slackPublisher->setCredentials(credentials);
}

void MainWindow::on_actionReconfigure_Slack_triggered()
{
    on_connectToSlackButton_clicked();
}

// The status goes to Slack through the publisher, which keeps the last one
// chosen until Slack has it; how that goes is shown in slackSyncLabel.
void MainWindow::updateSlackStatus(Status status)
{
    if (!ui->updateSlackCheckBox->isChecked())
        return;
    if (slackToken.isEmpty()) {
        QMessageBox box;
        box.setText(QStringLiteral("Unable to send status to Slack. Please reconnect your Slack "
                                   "Account by going to menu option: Customize > Reconfigure "
                                   "Slack."));
        box.exec();
        return;
    }
    slackPublisher->publish(status);
}

// Unchecking "Update Slack" gives up on the status that has not arrived.
void MainWindow::on_updateSlackCheckBox_toggled(bool checked)
{
    if (!checked)
        slackPublisher->cancel();
}

// Slack answered with a rate limit: the status buttons pause for a fixed
// time, whatever wait Slack asked for (the publisher honours that wait).
void MainWindow::pauseStatusButtons()
{
    setStatusButtonsEnabled(false);
    QTimer::singleShot(rateLimitPauseMs, this, &MainWindow::makeButtonsClickable);
    ui->slackErrorLabel->setStyleSheet(QStringLiteral("QLabel { color : red; }"));
    ui->slackErrorLabel->setText(QStringLiteral("Rate limit exceeded. One moment."));
}

void MainWindow::makeButtonsClickable()
{
    setStatusButtonsEnabled(true);
    ui->slackErrorLabel->setText(QString());
}

void MainWindow::showSlackSync()
{
    ui->slackSyncLabel->setText(slackSyncText(slackPublisher->sync(), slackPublisher->syncReason(),
                                              slackPublisher->refusedStatusName()));
}

void MainWindow::setStatusButtonsEnabled(bool enabled)
{
    ui->statusButton1->setEnabled(enabled);
    ui->statusButton2->setEnabled(enabled);
    ui->statusButton3->setEnabled(enabled);
}
