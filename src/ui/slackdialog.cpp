#include "ui/slackdialog.h"
#include "ui_slackdialog.h"

#include "config/appconfig.h"
#include "slack/pkcesignin.h"
#include "slack/slackapi.h"
#include "slack/tokenexchange.h"
#include "text/untrustedtext.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>

// The dialog's debug lines ("REJECT", "slack dialog found", "Error: ...");
// failures are also logged under nudora.slack at warning level.
Q_LOGGING_CATEGORY(lcSlackDialog, "nudora.slack.dialog")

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
        showLink(false);
        exchange = new TokenExchange(this);
        connect(exchange, &TokenExchange::finished, this, &SlackDialog::exchangeFinished);
        // The browser's result is not used: the dialog waits for a code either way.
        QDesktopServices::openUrl(authorizationUrl(config.slackHost, config.slackClientId));
        return;
    }

    signIn = new PkceSignIn(this);
    connect(signIn, &PkceSignIn::signedIn, this, &SlackDialog::signedIn);
    connect(signIn, &PkceSignIn::failed, this, &SlackDialog::showFailure);
    connect(signIn, &PkceSignIn::browserNotOpened, this, &SlackDialog::showBrowserNotOpened);
    connect(signIn, &PkceSignIn::exchanging, this, &SlackDialog::showExchanging);
    connect(ui->copyLinkButton, &QPushButton::clicked, this, &SlackDialog::copyLink);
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
        QStringLiteral("Your browser shows Slack's sign-in; if it does not, open the link below. "
                       "Please log in and select \"Allow\" to let Nudora set your Slack status.\n"
                       "Waiting for Slack…"));
    signIn->start();
    ui->signInLinkEdit->setText(signIn->authorizationPage().toString(QUrl::FullyEncoded));
    ui->signInLinkEdit->setCursorPosition(0);
    showLink(!signIn->authorizationPage().isEmpty());
}

void SlackDialog::showLink(bool shown)
{
    ui->signInLinkEdit->setVisible(shown);
    ui->copyLinkButton->setVisible(shown);
    if (!shown)
        ui->signInLinkEdit->clear();
}

void SlackDialog::copyLink()
{
    QGuiApplication::clipboard()->setText(signIn->authorizationPage().toString(QUrl::FullyEncoded));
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
    exchange->start(codeExchangeFields(config.slackClientId, config.slackClientSecret, code));
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
}

void SlackDialog::reject()
{
    qCDebug(lcSlackDialog) << "REJECT";
    if (exchange)
        exchange->abandon();
    if (signIn)
        signIn->cancel();
    done(QDialog::Rejected);
}

// A failure shows "Error: " and what went wrong in a modal box without a
// parent; the dialog stays open with the pasted code once the box is closed.
void SlackDialog::exchangeFinished(const TokenExchangeOutcome &outcome)
{
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);
    if (outcome.kind == TokenExchangeOutcome::Obtained) {
        signedIn(outcome.credentials);
        return;
    }
    const QString error = tokenExchangeErrorText(outcome);
    qCDebug(lcSlackDialog).noquote() << QStringLiteral("Error: ") + loggableText(error);
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("Error: ") + error);
    box.exec();
}

void SlackDialog::signedIn(const SlackCredentials &credentials)
{
    qCDebug(lcSlackDialog) << "slack dialog found";
    emit credentialsObtained(credentials);
    done(QDialog::Accepted);
}

void SlackDialog::showFailure(const QString &message)
{
    showLink(false);
    showMessage(message);
    ui->instructionsLabel->setText(QStringLiteral("Nudora is not connected to Slack."));
    ui->buttonBox->button(QDialogButtonBox::Ok)->show();
}

// The message line grows, and the dialog with it, until the whole message
// shows; it never shrinks back.
void SlackDialog::showMessage(const QString &message)
{
    ui->messageLabel->setText(displayableText(message, 600));
    const int missing =
        ui->messageLabel->heightForWidth(ui->messageLabel->width()) - ui->messageLabel->height();
    if (missing > 0) {
        ui->messageLabel->resize(ui->messageLabel->width(), ui->messageLabel->height() + missing);
        ui->buttonBox->move(ui->buttonBox->x(), ui->buttonBox->y() + missing);
        resize(width(), height() + missing);
    }
}

void SlackDialog::showBrowserNotOpened()
{
    showMessage(
        QStringLiteral("Nudora could not open your browser. Please open the link above in it."));
}

void SlackDialog::showExchanging()
{
    showLink(false);
    ui->instructionsLabel->setText(QStringLiteral("Slack answered. Connecting…"));
}
