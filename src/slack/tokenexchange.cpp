/*
 * Posts a form to Slack's token endpoint, turns the reply into a TokenExchangeOutcome and words
 * that outcome for the user. start() keeps the reply in inFlight, and replyFinished() reports a
 * reply only while it is the one kept there. The two text functions need nothing but the outcome
 * and share shownError() for text that came from outside.
 */
#include "slack/tokenexchange.h"

#include "config/appconfig.h"
#include "slack/slacklog.h"
#include "text/untrustedtext.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Slack's error code or Qt's message, for a label or a box.
QString shownError(const TokenExchangeOutcome &outcome)
{
    return displayableText(outcome.error, 200);
}

} // namespace

QString tokenExchangeFailureText(const TokenExchangeOutcome &outcome)
{
    switch (outcome.kind) {
    case TokenExchangeOutcome::Obtained:
        return QString();
    case TokenExchangeOutcome::Refused:
        // replyFinished() leaves the error empty only for an HTTP 200 answer without a reason;
        // other statuses get at least a text such as "HTTP 503".
        return outcome.error.isEmpty()
                   ? QStringLiteral("Slack did not give Nudora a token. Please try again.")
                   : QStringLiteral("Slack refused the sign-in: %1.").arg(shownError(outcome));
    case TokenExchangeOutcome::NetworkFailed:
        return QStringLiteral("Could not reach Slack: %1.").arg(shownError(outcome));
    case TokenExchangeOutcome::TimedOut:
        return QStringLiteral("Slack did not answer in time. Please try again.");
    }
    return QString();
}

QString tokenExchangeErrorText(const TokenExchangeOutcome &outcome)
{
    switch (outcome.kind) {
    case TokenExchangeOutcome::Obtained:
        return QString();
    case TokenExchangeOutcome::Refused:
        return outcome.error.isEmpty() ? QStringLiteral("Slack refused the code without a reason")
                                       : shownError(outcome);
    case TokenExchangeOutcome::NetworkFailed:
        return QStringLiteral("could not reach Slack: %1").arg(shownError(outcome));
    case TokenExchangeOutcome::TimedOut:
        return QStringLiteral("Slack did not answer in time");
    }
    return QString();
}

TokenExchange::TokenExchange(QObject *parent)
    : QObject(parent)
{}

TokenExchange::~TokenExchange() = default;

void TokenExchange::start(const FormFields &fields)
{
    abandon();
    // The manager and its signal connection are made once and serve later exchanges too.
    if (!network) {
        network = new QNetworkAccessManager(this);
        connect(network, &QNetworkAccessManager::finished, this, &TokenExchange::replyFinished);
    }
    QNetworkRequest request(
        slackUrl(AppConfig::current().slackHost, QStringLiteral("/api/oauth.v2.access")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // Qt restarts this limit whenever bytes move, so a slow but steady answer is not cut off.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    // HTTP/1.1 under both Qt versions: Qt 6 (which allows HTTP/2 by default)
    // notices a dropped connection only at the time-out when the host name
    // also resolves to an IPv6 address.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    inFlight = network->post(request, formBody(fields));
}

void TokenExchange::abandon()
{
    if (!inFlight)
        return;
    QNetworkReply *abandoned = inFlight;
    // Must be cleared before abort(), which emits finished() at once and so runs replyFinished()
    // within this call. Finding no match, that slot only deletes the reply; otherwise the
    // abandoned exchange would be reported as TimedOut.
    inFlight = nullptr;
    abandoned->abort();
}

void TokenExchange::replyFinished(QNetworkReply *reply)
{
    // Comes before the check so that abandoned replies are freed too, and is deferred because the
    // reply is still emitting its signal.
    reply->deleteLater();
    if (reply != inFlight)
        return; // abandoned
    // Cleared before finished() goes out, so that a listener sees isRunning() as false and can
    // call start() from its slot.
    inFlight = nullptr;

    TokenExchangeOutcome outcome;
    // Qt numbers connection and proxy errors below ContentAccessDenied (201) and errors from HTTP
    // answers from there up. Host not found (3) thus ends as NetworkFailed, while a 404 (203) goes
    // on to have its body read for Slack's reason.
    const QNetworkReply::NetworkError error = reply->error();
    // Becomes 0 when no HTTP status arrived, which the checks below treat as a network failure.
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The transfer time-out aborts the reply (OperationCanceledError); an
    // abandoned reply never gets here.
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        outcome.kind = TokenExchangeOutcome::TimedOut;
        qCWarning(lcSlack) << "The token exchange got no answer in time";
    } else if ((error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
               httpStatus <= 0) {
        outcome.kind = TokenExchangeOutcome::NetworkFailed;
        outcome.error = reply->errorString();
        qCWarning(lcSlack).noquote() << "The token exchange failed:" << loggableText(outcome.error);
    } else {
        const TokenExchangeReply answer = readTokenExchangeReply(reply->readAll());
        if (answer.ok) {
            outcome.kind = TokenExchangeOutcome::Obtained;
            outcome.credentials.token = answer.token;
            outcome.credentials.refreshToken = answer.refreshToken;
            // The lifetime becomes a point in time: 43200 seconds received at 08:00 UTC give 20:00
            // UTC. A negative number leaves the expiry unset.
            if (answer.expiresInSeconds >= 0)
                outcome.credentials.expiresAt =
                    QDateTime::currentDateTimeUtc().addSecs(answer.expiresInSeconds);
        } else {
            outcome.kind = TokenExchangeOutcome::Refused;
            outcome.error = answer.error;
            // The reply's own error has precedence; the HTTP status only fills the gap.
            if (outcome.error.isEmpty() && httpStatus != 200)
                outcome.error = QStringLiteral("HTTP %1").arg(httpStatus);
            qCWarning(lcSlack).noquote()
                << "Slack refused the token exchange:"
                << (outcome.error.isEmpty() ? QStringLiteral("no reason given")
                                            : loggableText(outcome.error));
        }
    }
    emit finished(outcome);
}
