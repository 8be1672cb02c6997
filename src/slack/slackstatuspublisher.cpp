#include "slack/slackstatuspublisher.h"

#include "config/appconfig.h"
#include "slack/profilesetreply.h"
#include "slack/slackapi.h"
#include "slack/slacklog.h"
#include "slack/tokenexchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The reason of a request that got no HTTP answer.
QString networkReason(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts the reply
    case QNetworkReply::TimeoutError:
        return QStringLiteral("no answer");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("secure connection failed");
    default:
        return QStringLiteral("no connection");
    }
}

} // namespace

SlackStatusPublisher::SlackStatusPublisher(QObject *parent)
    : QObject(parent)
{
    waitTimer.setSingleShot(true);
    waitTimer.setTimerType(Qt::PreciseTimer);
    connect(&waitTimer, &QTimer::timeout, this, &SlackStatusPublisher::sendWhenAllowed);
}

bool SlackStatusPublisher::isRefreshing() const
{
    return refresher && refresher->isRunning();
}

// The manager (a child) goes after this body; a reply it aborts then reaches
// no slot, since a destroyed object's connections are cut first.
SlackStatusPublisher::~SlackStatusPublisher() = default;

void SlackStatusPublisher::setCredentials(const SlackCredentials &credentials)
{
    if (credentials.token == creds.token && credentials.refreshToken == creds.refreshToken &&
        credentials.expiresAt == creds.expiresAt)
        return;
    const bool abandonedRefresh = isRefreshing();
    if (abandonedRefresh)
        refresher->abandon();
    creds = credentials;
    if (creds.token.isEmpty())
        arrived.reset();
    refreshOwed = false;
    refreshedAfterRefusal = false;
    justRefreshed = false;
    if (state == Sync::TokenRefused) {
        setSync(Sync::Current, QString());
        sendWhenAllowed();
    } else if (abandonedRefresh) {
        sendWhenAllowed();
    }
}

void SlackStatusPublisher::publish(const Status &status)
{
    waiting = status;
    if (state == Sync::TokenRefused) {
        // Shown again: the user chose a status that cannot go out.
        emit syncChanged();
        return;
    }
    // A user's change is a natural moment to try an unreachable Slack again;
    // a rate limit is waited out.
    if (state == Sync::Unreachable)
        holdUntil = QDeadlineTimer();
    sendWhenAllowed();
}

void SlackStatusPublisher::cancel()
{
    waiting.reset();
    waitTimer.stop();
    holdUntil = QDeadlineTimer();
    if (inFlight) {
        QNetworkReply *abandoned = inFlight;
        inFlight = nullptr;
        abandoned->abort();
    }
    if (state != Sync::TokenRefused)
        setSync(Sync::Current, QString());
}

void SlackStatusPublisher::sendWhenAllowed()
{
    if (!waiting || inFlight || isRefreshing() || state == Sync::TokenRefused ||
        creds.token.isEmpty())
        return;
    std::chrono::milliseconds wait(holdUntil.remainingTime());
    if (sinceLastSend.isValid())
        wait = std::max(wait,
                        times.minimumInterval - std::chrono::milliseconds(sinceLastSend.elapsed()));
    if (wait > 0ms) {
        waitTimer.start(wait);
        return;
    }
    waitTimer.stop();
    if (!creds.refreshToken.isEmpty() &&
        (refreshOwed || (!justRefreshed && creds.expiresWithin(times.refreshMargin)))) {
        startRefresh();
        return;
    }
    justRefreshed = false;
    send();
}

QList<Status> SlackStatusPublisher::ownStatuses() const
{
    QList<Status> own;
    if (arrived)
        own.append(*arrived);
    if (inFlight)
        own.append(sending);
    if (waiting)
        own.append(*waiting);
    return own;
}

bool SlackStatusPublisher::refreshForReader()
{
    if (creds.refreshToken.isEmpty() || state == Sync::TokenRefused)
        return false;
    if (!isRefreshing())
        startRefresh();
    return true;
}

// Posts the refresh; the status waiting goes out after it.
void SlackStatusPublisher::startRefresh()
{
    if (!refresher) {
        refresher = new TokenExchange(this);
        connect(refresher, &TokenExchange::finished, this, &SlackStatusPublisher::refreshFinished);
    }
    refresher->setTimeout(times.transferTimeout);
    const AppConfig &config = AppConfig::current();
    refresher->start(
        refreshFields(config.slackClientId, config.slackClientSecret, creds.refreshToken));
}

void SlackStatusPublisher::refreshFinished(const TokenExchangeOutcome &outcome)
{
    switch (outcome.kind) {
    case TokenExchangeOutcome::Obtained: {
        const QString previousRefreshToken = creds.refreshToken;
        creds = outcome.credentials;
        if (creds.refreshToken.isEmpty())
            creds.refreshToken = previousRefreshToken;
        refreshOwed = false;
        justRefreshed = true;
        retryDelay = 0ms;
        emit credentialsRefreshed(creds);
        break;
    }
    case TokenExchangeOutcome::Refused:
        setSync(Sync::TokenRefused, outcome.error.isEmpty()
                                        ? QStringLiteral("the token could not be refreshed")
                                        : outcome.error);
        return;
    case TokenExchangeOutcome::NetworkFailed:
    case TokenExchangeOutcome::TimedOut:
        // Tried again after the usual pause, before the status waiting.
        holdUntil = QDeadlineTimer(nextRetryDelay());
        setSync(Sync::Unreachable, outcome.kind == TokenExchangeOutcome::TimedOut
                                       ? QStringLiteral("no answer")
                                       : QStringLiteral("no connection"));
        break;
    }
    sendWhenAllowed();
}

void SlackStatusPublisher::send()
{
    if (!network) {
        network = new QNetworkAccessManager(this);
        connect(network, &QNetworkAccessManager::finished, this,
                &SlackStatusPublisher::serviceRequestFinished);
    }
    sending = *waiting;
    waiting.reset();

    QNetworkRequest request(
        slackUrl(AppConfig::current().slackHost, QStringLiteral("/api/users.profile.set")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Authorization", "Bearer " + creds.token.toUtf8());
    request.setTransferTimeout(static_cast<int>(times.transferTimeout.count()));
    // HTTP/1.1 under both Qt versions: Qt 6 (which allows HTTP/2 by default)
    // notices a dropped connection only at the time-out when the host name
    // also resolves to an IPv6 address.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    inFlight = network->post(request, formBody({{QStringLiteral("profile"),
                                                 profileText(sending.name, sending.slackEmoji)}}));
    sinceLastSend.start();
}

void SlackStatusPublisher::serviceRequestFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != inFlight)
        return; // abandoned by cancel()
    inFlight = nullptr;

    // Errors below the content errors are the connection's (refused, closed,
    // time-out, TLS, proxy): whatever came before them is incomplete.
    const bool connectionFailed = reply->error() != QNetworkReply::NoError &&
                                  reply->error() < QNetworkReply::ContentAccessDenied;
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    ProfileSetOutcome outcome;
    if (connectionFailed || httpStatus <= 0) {
        outcome.kind = ProfileSetOutcome::Unreachable;
        outcome.error = networkReason(reply->error());
    } else {
        outcome =
            readProfileSetReply(httpStatus, reply->readAll(), reply->rawHeader("Retry-After"));
    }

    switch (outcome.kind) {
    case ProfileSetOutcome::Arrived:
        arrived = sending;
        retryDelay = 0ms;
        refreshedAfterRefusal = false;
        setSync(Sync::Current, QString());
        break;
    case ProfileSetOutcome::Unreachable:
        // The connection it used may be dead; the next request opens another,
        // and the manager forgets what it kept of the old one.
        if (connectionFailed)
            network->clearConnectionCache();
        if (waiting) {
            nextRetryDelay(); // a newer status goes at once, but later failures wait longer
        } else {
            waiting = sending;
            holdUntil = QDeadlineTimer(nextRetryDelay());
        }
        setSync(Sync::Unreachable, outcome.error);
        break;
    case ProfileSetOutcome::RateLimited:
        if (!waiting)
            waiting = sending;
        holdUntil = QDeadlineTimer(
            outcome.retryAfterSeconds >= 0
                ? std::min<std::chrono::milliseconds>(
                      std::chrono::seconds(outcome.retryAfterSeconds), times.retryCap)
                : nextRetryDelay());
        setSync(Sync::RateLimited, outcome.error);
        emit rateLimited();
        break;
    case ProfileSetOutcome::Refused:
        retryDelay = 0ms;
        refusedName = sending.name;
        setSync(Sync::Refused, outcome.error);
        break;
    case ProfileSetOutcome::TokenRefused:
        if (!waiting)
            waiting = sending;
        if (!creds.refreshToken.isEmpty() && !refreshedAfterRefusal &&
            (outcome.error == QLatin1String("token_expired") ||
             outcome.error == QLatin1String("invalid_auth"))) {
            refreshOwed = true;
            refreshedAfterRefusal = true;
            break;
        }
        qCWarning(lcSlack).noquote() << "Slack refused the token:" << outcome.error;
        setSync(Sync::TokenRefused, outcome.error);
        break;
    }
    sendWhenAllowed();
}

// The pause before the next retry: the base, doubled after each failure, up
// to the cap.
std::chrono::milliseconds SlackStatusPublisher::nextRetryDelay()
{
    retryDelay = retryDelay == 0ms ? times.retryBase : std::min(retryDelay * 2, times.retryCap);
    return retryDelay;
}

void SlackStatusPublisher::setSync(Sync sync, const QString &why)
{
    if (sync == state && why == reason && sync != Sync::Refused)
        return;
    state = sync;
    reason = why;
    emit syncChanged();
}
