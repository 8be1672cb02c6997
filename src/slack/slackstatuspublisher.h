#pragma once

#include "slack/slackcredentials.h"
#include "status/status.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class TokenExchange;
struct TokenExchangeOutcome;

// Sets the user's Slack status with users.profile.set, so that Slack ends on
// the status chosen last.
//
// At most one request is in flight. A status published meanwhile waits and
// replaces any older one still waiting. A request that fails on the way (no
// connection, time-out, TLS, HTTP 5xx, an answer that is not Slack's) is sent
// again for the status current by then, after a pause that doubles up to a
// cap; a rate limit waits for "Retry-After" (capped) instead. A status that
// Slack refuses is not sent again; a refused token stops all sending until
// another token is set. The wait timer runs only while a status waits.
//
// A rotating token (one with a refresh token) is refreshed before a request
// when it expires within the refresh margin, and once after Slack refused it
// as token_expired or invalid_auth, after which the refused status is sent
// again. One refresh at a time; statuses published meanwhile wait for it and
// the latest goes out after it. New credentials are announced with
// credentialsRefreshed() for their owner to store; a refused refresh stops
// sending as a refused token does.
//
// The network manager is created with the first request and keeps one
// connection to Slack open between requests. TLS is verified by Qt's
// defaults; the token is never logged.
class SlackStatusPublisher : public QObject
{
    Q_OBJECT

public:
    // How long things may take. The defaults are the application's; tests
    // and benchmarks set shorter ones.
    struct Timing {
        std::chrono::milliseconds transferTimeout{15000};
        // Between the starts of two requests, so that a burst of changes
        // sends the first and then the last.
        std::chrono::milliseconds minimumInterval{1000};
        std::chrono::milliseconds retryBase{2000};
        // Also caps a "Retry-After".
        std::chrono::milliseconds retryCap{120000};
        // A token that expires within this time is refreshed first.
        std::chrono::milliseconds refreshMargin = std::chrono::minutes(5);
    };

    // Whether Slack has the last status that arrived or was refused, and why not.
    enum class Sync {
        Current,      // nothing owed (a request may be on its way)
        Unreachable,  // a retry waits
        RateLimited,  // Slack asked to wait; the current status follows
        Refused,      // Slack refused refusedStatusName()
        TokenRefused, // Slack no longer accepts the token; the user must reconnect
    };
    Q_ENUM(Sync)

    explicit SlackStatusPublisher(QObject *parent = nullptr);
    ~SlackStatusPublisher() override;

    void setTiming(const Timing &timing) { times = timing; }
    // The credentials of the next requests. Different ones after a refused
    // token send the status that is waiting; a refresh in flight is abandoned.
    void setCredentials(const SlackCredentials &credentials);
    SlackCredentials credentials() const { return creds; }
    bool isRefreshing() const;
    // Makes status the one Slack should end on; sends it as soon as allowed.
    void publish(const Status &status);
    // Forgets the waiting status and abandons the request in flight.
    void cancel();

    Sync sync() const { return state; }
    // Slack's error code or a short reason for the present Sync; empty when Current.
    QString syncReason() const { return reason; }
    // The status that Slack refused (Sync::Refused).
    QString refusedStatusName() const { return refusedName; }
    // Whether the wait timer is armed (a status waits for its turn).
    bool isWaiting() const { return waitTimer.isActive(); }
    // What Slack may show because of this publisher: the status that arrived
    // last, the one in flight and the one waiting. A reader of Slack's state
    // takes these for Nudora's own.
    QList<Status> ownStatuses() const;
    // A reader found the token expiring or refused as expired: a rotating
    // token is refreshed (unless a refresh already runs), announced with
    // credentialsRefreshed(). False when the token cannot be refreshed.
    bool refreshForReader();

signals:
    void syncChanged();
    // Slack answered with a rate limit.
    void rateLimited();
    // The token was refreshed: these are the credentials from now on.
    void credentialsRefreshed(const SlackCredentials &credentials);

private slots:
    void serviceRequestFinished(QNetworkReply *reply);
    void refreshFinished(const TokenExchangeOutcome &outcome);

private:
    void sendWhenAllowed();
    void send();
    void setSync(Sync sync, const QString &why);
    std::chrono::milliseconds nextRetryDelay();
    void startRefresh();

    Timing times;
    SlackCredentials creds;
    QNetworkAccessManager *network = nullptr;
    // A child; posts the refreshes.
    TokenExchange *refresher = nullptr;
    // Slack refused the token and a refresh is owed before the next request.
    bool refreshOwed = false;
    // The token was refreshed after the last refusal, which is not mended by
    // a second refresh.
    bool refreshedAfterRefusal = false;
    // The next request goes with the refreshed token, however soon it expires.
    bool justRefreshed = false;
    QPointer<QNetworkReply> inFlight;
    Status sending;
    std::optional<Status> waiting;
    std::optional<Status> arrived;
    QTimer waitTimer;
    // No request before this (rate limit or back-off); expired when none.
    QDeadlineTimer holdUntil;
    QElapsedTimer sinceLastSend;
    std::chrono::milliseconds retryDelay{0};
    Sync state = Sync::Current;
    QString reason;
    QString refusedName;
};
