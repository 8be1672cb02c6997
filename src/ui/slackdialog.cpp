#include "ui/slackdialog.h"
#include "ui_slackdialog.h"

#include "config/appconfig.h"
#include "crypto/tokencipher.h"
#include "status/settingsstore.h"
#include "slack/slackapi.h"

#include <QDebug>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

SlackDialog::SlackDialog(QSettings *settingsObject, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SlackDialog)
    , clientId(AppConfig::current().slackClientId)
    , clientSecret(AppConfig::current().slackClientSecret)
{
    ui->setupUi(this);
    // No title bar or frame: the dialog is left through its buttons, Esc or
    // Enter.
    setWindowFlags(Qt::FramelessWindowHint);
    settings = settingsObject;
    // The browser's result is not used: the dialog waits for a code either way.
    QDesktopServices::openUrl(authorizationUrl(AppConfig::current().slackHost, clientId));
}

SlackDialog::~SlackDialog()
{
    delete ui;
}

// Each OK with a text posts its own exchange; every reply is handled by
// tokenReqFinished, and the dialog stays open until one of them succeeds.
void SlackDialog::accept()
{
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
        storeToken(exchange.token);
        done(QDialog::Accepted);
        return;
    }

    const QString message = QStringLiteral("Error: ") + exchange.error;
    qDebug().noquote() << message;
    QMessageBox box;
    box.setText(message);
    box.exec();
}

void SlackDialog::storeToken(const QString &token)
{
    TokenCipher cipher(AppConfig::current().cipherKey);
    settings->setValue(QStringLiteral("token"), cipher.encipherToText(token));
    syncSettings(settings);
}
