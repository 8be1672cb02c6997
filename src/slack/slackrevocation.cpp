/*
 * Sends one token to auth.revoke and reports the result once. start() creates the object and posts
 * the request, the manager's finished signal leads to replyFinished(), and that emits finished()
 * and schedules the object's deletion, so the caller has nothing to delete.
 */
#include "slack/slackrevocation.h"

#include "config/appconfig.h"
#include "slack/slackapi.h"
#include "slack/slacklog.h"
#include "text/untrustedtext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds transferTimeout{15000};

} // namespace

SlackRevocation::SlackRevocation(QObject *parent)
    : QObject(parent)
    , network(new QNetworkAccessManager(this))
{
    connect(network, &QNetworkAccessManager::finished, this, &SlackRevocation::replyFinished);
}

// finished() comes later, from the event loop, so the caller can still connect to the returned
// object; the pointer must not be kept beyond that signal.
SlackRevocation *SlackRevocation::start(const QString &token, QObject *parent)
{
    auto *revocation = new SlackRevocation(parent);
    revocation->send(token);
    return revocation;
}

void SlackRevocation::send(const QString &token)
{
    QNetworkRequest request(
        slackUrl(AppConfig::current().slackHost, QStringLiteral("/api/auth.revoke")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setTransferTimeout(static_cast<int>(transferTimeout.count()));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    network->post(request, QByteArray());
}

void SlackRevocation::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    QString reason;
    // An HTTP error status sets error() as well, so only the body of a successful answer is
    // parsed.
    if (reply->error() != QNetworkReply::NoError) {
        reason = displayableText(reply->errorString());
    } else {
        // An answer cut at 64 KiB or not JSON parses to an empty object, so "ok" reads as false
        // and it counts as not revoked.
        const QJsonObject answer = QJsonDocument::fromJson(reply->read(qint64{64} * 1024)).object();
        if (!answer.value(QLatin1String("ok")).toBool()) {
            const QString error = answer.value(QLatin1String("error")).toString();
            reason = error.isEmpty() ? QStringLiteral("Slack did not say why")
                                     : displayableText(error, 100);
        }
    }
    if (!reason.isEmpty())
        qCWarning(lcSlack).noquote() << "Slack did not revoke the token:" << loggableText(reason);
    emit finished(reason.isEmpty(), reason);
    deleteLater();
}
