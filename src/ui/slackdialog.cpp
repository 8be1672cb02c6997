#include "ui/slackdialog.h"
#include "ui_slackdialog.h"

#include "config/appconfig.h"
#include "slack/slackapi.h"
#include "status/settingsstore.h"
#include "ui/settingserrorbox.h"

#include <QDebug>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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

// Each OK with a text posts its own exchange; every reply is handled by
// tokenReqFinished, and the dialog stays open until a token is stored.
void SlackDialog::accept()
{
    if (!unstoredToken.isEmpty()) {
        storeToken();
        return;
    }
    const QString code = ui->tokenLineEdit->text();
    if (code.isEmpty())
        return;

    auto *manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, &SlackDialog::tokenReqFinished);

    QNetworkRequest request(
        slackUrl(AppConfig::current().slackHost, QStringLiteral("/api/oauth.v2.access")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    manager->post(request, formBody({{QStringLiteral("client_id"), clientId},
                                     {QStringLiteral("client_secret"), clientSecret},
                                     {QStringLiteral("code"), code}}));
}

void SlackDialog::reject()
{
    qDebug() << "REJECT";
    done(QDialog::Rejected);
}

// Only the body is read: a network failure leaves it empty, which reads as a
// failed exchange like any other reply without a token.
void SlackDialog::tokenReqFinished(QNetworkReply *reply)
{
    const TokenExchangeReply exchange = readTokenExchangeReply(reply->readAll());
    reply->deleteLater();

    if (exchange.ok) {
        qDebug() << "slack dialog found";
        unstoredToken = exchange.token;
        storeToken();
        return;
    }

    const QString message = QStringLiteral("Error: ") + exchange.error;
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
