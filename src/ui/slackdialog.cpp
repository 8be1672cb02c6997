#include "ui/slackdialog.h"
#include "ui_slackdialog.h"

#include "config/appconfig.h"
#include "slack/pkcesignin.h"
#include "slack/slackapi.h"
#include "slack/tokenexchange.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QPushButton>

SlackDialog::SlackDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SlackDialog>())
{
    ui->setupUi(this);
    // No title bar or frame: the dialog is left through its buttons, Esc or
    // Enter.
    setWindowFlags(Qt::FramelessWindowHint);
    const AppConfig &config = AppConfig::current();
    if (!config.slackClientSecret.isEmpty()) {
        exchange = new TokenExchange(this);
        connect(exchange, &TokenExchange::finished, this, &SlackDialog::exchangeFinished);
        // The browser's result is not used: the dialog waits for a code either way.
        QDesktopServices::openUrl(authorizationUrl(config.slackHost, config.slackClientId));
        return;
    }

    signIn = new PkceSignIn(this);
    connect(signIn, &PkceSignIn::signedIn, this, &SlackDialog::signedIn);
    connect(signIn, &PkceSignIn::failed, this, &SlackDialog::showFailure);
    connect(signIn, &PkceSignIn::exchanging, this, &SlackDialog::showExchanging);
    ui->tokenLineEdit->hide();
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Try again"));
    startSignIn();
}

SlackDialog::~SlackDialog() = default;

void SlackDialog::startSignIn()
{
    ui->messageLabel->clear();
    ui->buttonBox->button(QDialogButtonBox::Ok)->hide();
    ui->instructionsLabel->setText(
        QStringLiteral("Your browser shows Slack's sign-in. Once logged in, please select "
                       "\"Allow\" to allow our app to communicate with your Slack account.\n\n"
                       "Waiting for Slack…"));
    signIn->start();
}

// OK sends the pasted code without the spaces and line ends around it. While
// an exchange is in flight OK does nothing; its outcome either closes the
// dialog or leaves it open for another try.
void SlackDialog::accept()
{
    if (signIn) {
        if (!signIn->isRunning())
            startSignIn();
        return;
    }
    if (exchange->isRunning())
        return;
    const QString code = ui->tokenLineEdit->text().trimmed();
    if (code.isEmpty())
        return;
    const AppConfig &config = AppConfig::current();
    ui->messageLabel->clear();
    exchange->start(codeExchangeFields(config.slackClientId, config.slackClientSecret, code));
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
}

void SlackDialog::reject()
{
    if (exchange)
        exchange->abandon();
    if (signIn)
        signIn->cancel();
    done(QDialog::Rejected);
}

void SlackDialog::exchangeFinished(const TokenExchangeOutcome &outcome)
{
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);
    if (outcome.kind == TokenExchangeOutcome::Obtained) {
        signedIn(outcome.credentials);
        return;
    }
    showFailure(tokenExchangeFailureText(outcome));
}

void SlackDialog::signedIn(const SlackCredentials &credentials)
{
    emit credentialsObtained(credentials);
    done(QDialog::Accepted);
}

// The message line grows, and the dialog with it, until the whole message
// shows; it never shrinks back.
void SlackDialog::showFailure(const QString &message)
{
    ui->messageLabel->setText(message);
    const int missing =
        ui->messageLabel->heightForWidth(ui->messageLabel->width()) - ui->messageLabel->height();
    if (missing > 0) {
        ui->messageLabel->resize(ui->messageLabel->width(), ui->messageLabel->height() + missing);
        ui->buttonBox->move(ui->buttonBox->x(), ui->buttonBox->y() + missing);
        resize(width(), height() + missing);
    }
    if (signIn) {
        ui->instructionsLabel->setText(QStringLiteral("Nudora is not connected to Slack."));
        ui->buttonBox->button(QDialogButtonBox::Ok)->show();
    }
}

void SlackDialog::showExchanging()
{
    ui->instructionsLabel->setText(QStringLiteral("Slack answered. Connecting…"));
}
