#pragma once

#include "slack/dndinforeply.h"
#include "slack/profilegetreply.h"
#include "slack/slackfollowdecision.h"
#include "status/status.h"

#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

class QNetworkAccessManager;
class SlackStatusPublisher;

// Reads the user's state in Slack (users.profile.get, then dnd.info) while
// following is on, and announces what it asks the light to show.
//
// A read is due at once when following starts and on readNow(), then every
// read interval. One request is in flight at a time, over a connection of
// its own, HTTP/1.1, TLS verified by Qt's defaults, with the publisher's
// token, which is never logged. A read that gets no usable answer keeps the
// last decision and is tried again after a pause that doubles up to a cap; a
// rate limit waits for "Retry-After" (capped), pausing only the reads. A
// reply that is not as Slack documents it is ignored with a warning. An
// expiring or expired rotating token is refreshed by the publisher (once per
// read); missing_scope or a refused token stops reading until readNow() or
// new credentials. While following is off no timer runs and nothing is sent.
class SlackFollower : public QObject
{
    Q_OBJECT

public:
    // The defaults are the application's.
    struct Timing {
        std::chrono::milliseconds readInterval;
        std::chrono::milliseconds transferTimeout{15000};
        std::chrono::milliseconds retryBase{2000};
        std::chrono::milliseconds retryCap{120000};
        std::chrono::milliseconds refreshMargin = std::chrono::minutes(5);
        Timing();
    };

    // Why the reads do not reach Slack; shown to the user.
    enum class Problem {
        None,
        Unreachable,  // retried with back-off
        MissingScope, // the token may not read the status: sign in again
        TokenRefused, // the user must reconnect
    };
    Q_ENUM(Problem)

    // The publisher gives the token and Nudora's own writes; it must outlive
    // the follower.
    explicit SlackFollower(SlackStatusPublisher &publisher, QObject *parent = nullptr);
    ~SlackFollower() override;

    void setTiming(const Timing &timing);
    void setStatuses(const StatusArray &statuses) { statusList = statuses; }
    // Takes effect at the next read.
    void setChoices(const SlackFollowChoices &choices) { chosen = choices; }

    // On: "Follow Slack" is on, Slack is connected and nobody is away. Off
    // abandons the read in flight and keeps the last decision.
    void setFollowing(bool following);
    bool isFollowing() const { return following; }
    // Reads at once while following (after a sign-in, an unlock or a
    // resume), also after missing_scope or a refused token.
    void readNow();
    // Makes the decision Nothing again (following ended for good).
    void forgetDecision();

    SlackDecision decision() const { return decided; }
    Problem problem() const { return trouble; }
    // Slack's error code or a short reason for the present problem.
    QString problemReason() const { return troubleReason; }
    // Whether a read is under way (a request in flight or a refresh awaited).
    bool isReading() const { return inFlight != nullptr || awaitingRefresh; }
    // Whether a timer or a request is running.
    bool isBusy() const { return timer.isActive() || inFlight != nullptr || awaitingRefresh; }

signals:
    void decisionChanged(const SlackDecision &decision);
    void problemChanged();

private:
    enum class Step { Profile, Dnd };

    void readWhenDue();
    void send(Step step);
    void replyFinished(QNetworkReply *reply);
    void readSucceeded();
    void failed(const SlackReadOutcome &outcome, bool connectionFailed);
    void scheduleIn(std::chrono::milliseconds delay);
    std::chrono::milliseconds nextRetryDelay();
    void setProblem(Problem problem, const QString &reason);
    void credentialsRefreshed();
    void publisherSyncChanged();
    void abandonRequest();

    SlackStatusPublisher &publisher;
    Timing times;
    StatusArray statusList;
    SlackFollowChoices chosen;
    bool following = false;
    // Reading stopped by missing_scope or a refused token.
    bool halted = false;
    // A refresh asked of the publisher is awaited.
    bool awaitingRefresh = false;
    // A refresh was asked in this read; not asked again until a read succeeds.
    bool refreshAsked = false;
    QNetworkAccessManager *network = nullptr;
    QPointer<QNetworkReply> inFlight;
    Step step = Step::Profile;
    SlackProfileState profile;
    // Nudora's own writes as the read went out: a reply that crossed an
    // update shows one of these, or one of the writes since.
    QList<Status> ownAtSend;
    QTimer timer;
    // No read before this (rate limit or back-off).
    QDeadlineTimer holdUntil;
    std::chrono::milliseconds retryDelay{0};
    SlackDecision decided;
    Problem trouble = Problem::None;
    QString troubleReason;
};
