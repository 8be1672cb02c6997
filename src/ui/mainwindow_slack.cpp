// MainWindow's Slack side: the connection state read from the stored token,
// the Slack dialog, and the status update with its rate-limit pause.

#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "config/appconfig.h"
#include "slack/slackapi.h"
#include "status/settingsstore.h"
#include "ui/slackdialog.h"

#include <QDebug>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace {

// Slack asks for a pause with HTTP 429 and "Retry-After"; the status buttons
// come back after this fixed delay whatever the header says.
constexpr int rateLimitPauseMs = 3000;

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
    slackToken = settings->token();
    ui->updateSlackCheckBox->setEnabled(true);
    ui->updateSlackCheckBox->setChecked(true);
    ui->updateSlackCheckBox->setToolTip(
        QStringLiteral("Check to enable updates to slack on status change"));
    ui->connectToSlackButton->hide();
    ui->actionReconfigure_Slack->setVisible(true);
    slackConnected = true;
    qDebug() << "Slack token found";
}

// A new modal dialog each time; the token is read again as it closes,
// accepted or not, and the dialog is released once exec() has returned.
void MainWindow::on_connectToSlackButton_clicked()
{
    const auto dialog = std::make_unique<SlackDialog>(*settings);
    slackDialog = dialog.get();
    connect(dialog.get(), &QDialog::finished, this, &MainWindow::setSlackToken);
    dialog->exec();
}

void MainWindow::on_actionReconfigure_Slack_triggered()
{
    on_connectToSlackButton_clicked();
}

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

    if (!slackNetwork) {
        slackNetwork = new QNetworkAccessManager(this);
        connect(slackNetwork, &QNetworkAccessManager::finished, this,
                &MainWindow::serviceRequestFinished);
    }

    QNetworkRequest request(
        slackUrl(AppConfig::current().slackHost, QStringLiteral("/api/users.profile.set")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Authorization", "Bearer " + slackToken.toUtf8());
    slackNetwork->post(request, formBody({{QStringLiteral("profile"),
                                           profileText(status.name, status.slackEmoji)}}));
}

// Only a rate limit (429 with "Retry-After") is acted upon; every other
// outcome, failures included, passes silently.
void MainWindow::serviceRequestFinished(QNetworkReply *reply)
{
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool rateLimited = httpStatus == 429 && reply->hasRawHeader("Retry-After");
    const bool connectionLost = reply->error() > QNetworkReply::NoError &&
                                reply->error() < QNetworkReply::ContentAccessDenied;
    reply->deleteLater();
    if (connectionLost)
        releaseBrokenConnection();
    if (!rateLimited)
        return;

    setStatusButtonsEnabled(false);
    QTimer::singleShot(rateLimitPauseMs, this, &MainWindow::makeButtonsClickable);
    ui->slackErrorLabel->setStyleSheet(QStringLiteral("QLabel { color : red; }"));
    ui->slackErrorLabel->setText(QStringLiteral("Rate limit exceeded. One moment."));
}

// The manager keeps what it learnt about the host (among it the TLS sessions
// of every connection it opened) until its cache is cleared, so each lost
// connection would leave memory behind for the rest of the run. Once nothing
// is in flight, a lost connection clears the cache; the next update connects
// afresh, as it would have to anyway.
void MainWindow::releaseBrokenConnection()
{
    for (const QNetworkReply *pending : slackNetwork->findChildren<QNetworkReply *>()) {
        if (!pending->isFinished())
            return;
    }
    slackNetwork->clearConnectionCache();
}

void MainWindow::makeButtonsClickable()
{
    setStatusButtonsEnabled(true);
    ui->slackErrorLabel->setText(QString());
}

void MainWindow::setStatusButtonsEnabled(bool enabled)
{
    ui->statusButton1->setEnabled(enabled);
    ui->statusButton2->setEnabled(enabled);
    ui->statusButton3->setEnabled(enabled);
}
