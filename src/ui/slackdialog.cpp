#include "ui/slackdialog.h"
#include "ui_slackdialog.h"

#include "config/appconfig.h"
#include "slack/slackapi.h"
#include "status/settingsstore.h"
#include "ui/settingserrorbox.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>

SlackDialog::SlackDialog(SettingsStore &settingsStore, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SlackDialog>())
    , settings(settingsStore)
    , clientId(AppConfig::current().slackClientId)
    , clientSecret(AppConfig::current().slackClientSecret)
{
    ui->setupUi(this);
    // No title bar or frame: the dialog is left through its buttons, Esc or
    // Enter.
    setWindowFlags(Qt::FramelessWindowHint);
    // The browser's result is not used: the dialog waits for a code either way.
    QDesktopServices::openUrl(authorizationUrl(AppConfig::current().slackHost, clientId));
}

SlackDialog::~SlackDialog() = default;

namespace {

// An exchange that gets no answer in this time fails like any other.
constexpr int exchangeTimeoutMs = 15000;

} // namespace

// OK sends the pasted code without the spaces and line ends around it. While
// an exchange is in flight OK does nothing; its reply either stores the token
// and closes the dialog or leaves it open for another try.
void SlackDialog::accept()
{
    if (exchange)
        return;
    if (!unstoredToken.isEmpty()) {
        storeToken();
        return;
    }
    const QString code = ui->tokenLineEdit->text().trimmed();
    if (code.isEmpty())
        return;

    if (!network) {
        network = new QNetworkAccessManager(this);
        connect(network, &QNetworkAccessManager::finished, this, &SlackDialog::tokenReqFinished);
    }

    QNetworkRequest request(
        slackUrl(AppConfig::current().slackHost, QStringLiteral("/api/oauth.v2.access")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(exchangeTimeoutMs);
    // HTTP/1.1 under both Qt versions: Qt 6 (which allows HTTP/2 by default)
    // notices a dropped connection only at the time-out when the host name
    // also resolves to an IPv6 address.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    exchange = network->post(request, formBody({{QStringLiteral("client_id"), clientId},
                                                {QStringLiteral("client_secret"), clientSecret},
                                                {QStringLiteral("code"), code}}));
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
}

void SlackDialog::reject()
{
    qDebug() << "REJECT";
    if (exchange) {
        QNetworkReply *abandoned = exchange;
        exchange = nullptr;
        abandoned->abort();
    }
    done(QDialog::Rejected);
}

// Only the body is read: a network failure leaves it empty, which reads as a
// failed exchange like any other reply without a token.
void SlackDialog::tokenReqFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != exchange)
        return; // abandoned by reject()
    exchange = nullptr;
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);
    const TokenExchangeReply result = readTokenExchangeReply(reply->readAll());

    if (result.ok) {
        qDebug() << "slack dialog found";
        unstoredToken = result.token;
        storeToken();
        return;
    }

    const QString message = QStringLiteral("Error: ") + result.error;
    qDebug().noquote() << message;
    QMessageBox box;
    box.setText(message);
    box.exec();
}

void SlackDialog::storeToken()
{
    const SettingsResult result = settings.storeToken(unstoredToken);
    if (result != SettingsResult::Ok) {
        showSettingsError(result);
        return;
    }
    unstoredToken.clear();
    done(QDialog::Accepted);
}
