/*
 * Polls Slack in two steps, the profile and then Do Not Disturb, and turns the pair into one
 * decision for the light. The timer, readNow() and a finished refresh all go through
 * readWhenDue(), which sends the first step; replyFinished() then sends the second, decides, or
 * hands the outcome to failed(). A read ends by arming the timer, waiting for the publisher's
 * refresh, or halting. The flags halted and awaitingRefresh and the pointer inFlight keep a second
 * read from starting beside the first.
 */
#include "slack/slackfollower.h"

#include "config/appconfig.h"
#include "slack/slackapi.h"
#include "slack/slacklog.h"
#include "slack/slackstatuspublisher.h"
#include "text/untrustedtext.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

const char *const oversizeProperty = "nudoraOversize";

QString methodName(bool profileStep)
{
    return profileStep ? QStringLiteral("users.profile.get") : QStringLiteral("dnd.info");
}

} // namespace

SlackFollower::Timing::Timing()
    : readInterval(AppConfig::current().slackReadInterval)
{}

SlackFollower::SlackFollower(SlackStatusPublisher &statusPublisher, QObject *parent)
    : QObject(parent)
    , publisher(statusPublisher)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &SlackFollower::readWhenDue);
    connect(&publisher, &SlackStatusPublisher::credentialsRefreshed, this,
            &SlackFollower::credentialsRefreshed);
    connect(&publisher, &SlackStatusPublisher::syncChanged, this,
            &SlackFollower::publisherSyncChanged);
}

// The manager (a child) goes after this body; the reply it aborts then
// reaches no slot.
SlackFollower::~SlackFollower() = default;

void SlackFollower::setTiming(const Timing &timing)
{
    times = timing;
    // A waiting read can only move closer: with 50 s left and a new interval of 30 s it runs in 30
    // s, with 10 s left it keeps its 10 s. A hold still applies when the timer fires.
    if (timer.isActive())
        scheduleIn(std::min(timer.remainingTimeAsDuration(), times.readInterval));
}

void SlackFollower::setFollowing(bool on)
{
    if (on == following)
        return;
    following = on;
    if (on) {
        halted = false;
        readWhenDue();
        return;
    }
    timer.stop();
    // A refresh already running in the publisher goes on; clearing this keeps its end from
    // starting a read. holdUntil, retryDelay and refreshAsked survive, so switching off and on
    // does not shorten a back-off.
    awaitingRefresh = false;
    abandonRequest();
}

void SlackFollower::readNow()
{
    // Lifts a halt but not holdUntil: during a rate limit or back-off, readWhenDue() only arms the
    // timer for what is left. A read already in flight is left to finish.
    halted = false;
    if (!following || inFlight)
        return;
    timer.stop();
    readWhenDue();
}

void SlackFollower::forgetDecision()
{
    if (trouble != Problem::None)
        setProblem(Problem::None, QString());
    if (decided == SlackDecision())
        return;
    decided = SlackDecision();
    emit decisionChanged(decided);
}

void SlackFollower::abandonRequest()
{
    if (!inFlight)
        return;
    QNetworkReply *abandoned = inFlight;
    // Cleared before abort(), which emits finished() synchronously; replyFinished() then sees a
    // reply that is not inFlight and drops it instead of reporting a failure.
    inFlight = nullptr;
    abandoned->abort();
}

// Starts a read, or arms the timer for the moment one is allowed.
void SlackFollower::readWhenDue()
{
    if (!following || halted || inFlight || awaitingRefresh)
        return;
    const std::chrono::milliseconds hold(holdUntil.remainingTime());
    if (hold > 0ms) {
        scheduleIn(hold);
        return;
    }
    const SlackCredentials credentials = publisher.credentials();
    if (credentials.token.isEmpty())
        return; // connected again with new credentials, which call readNow()
    if (!refreshAsked && !credentials.refreshToken.isEmpty() &&
        credentials.expiresWithin(times.refreshMargin)) {
        // Set even if the publisher declines, so one read asks at most once; when it declines, the
        // read goes out with the present token.
        refreshAsked = true;
        if (publisher.refreshForReader()) {
            awaitingRefresh = true;
            return;
        }
    }
    send(Step::Profile);
}

void SlackFollower::send(Step which)
{
    if (!network)
        network = new QNetworkAccessManager(this);
    step = which;
    // Taken for the first step only. If A had arrived when the profile was read and B arrives
    // before dnd.info answers, ownStatuses() then holds B but no longer A, and the A in the
    // profile would pass for a status set in Slack.
    if (which == Step::Profile)
        ownAtSend = publisher.ownStatuses();
    const QString path = which == Step::Profile ? QStringLiteral("/api/users.profile.get")
                                                : QStringLiteral("/api/dnd.info");
    QNetworkRequest request(slackUrl(AppConfig::current().slackHost, path));
    request.setRawHeader("Authorization", "Bearer " + publisher.credentials().token.toUtf8());
    request.setTransferTimeout(static_cast<int>(times.transferTimeout.count()));
    // HTTP/1.1, as the publisher's requests (see there).
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply *reply = network->get(request);
    inFlight = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > largestReadReplyBytes && !reply->property(oversizeProperty).toBool()) {
            // Marked before abort(), because finished() runs inside it. replyFinished() looks for
            // the mark before the error code, which would otherwise read as "no answer" and start
            // the back-off.
            reply->setProperty(oversizeProperty, true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
}

void SlackFollower::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != inFlight)
        return; // abandoned
    inFlight = nullptr;

    const bool profileStep = step == Step::Profile;
    if (reply->property(oversizeProperty).toBool()) {
        SlackReadOutcome tooLarge;
        tooLarge.kind = SlackReadOutcome::Malformed;
        tooLarge.error = QStringLiteral("reply too large");
        failed(tooLarge, false);
        return;
    }
    // Codes below ContentAccessDenied are connection and proxy errors. An HTTP 403 or 500 also
    // sets error(), but at or above that value, so its body is still classified.
    const bool connectionFailed = reply->error() != QNetworkReply::NoError &&
                                  reply->error() < QNetworkReply::ContentAccessDenied;
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (connectionFailed || httpStatus <= 0) {
        SlackReadOutcome unreachable;
        unreachable.kind = SlackReadOutcome::Unreachable;
        unreachable.error = reply->error() == QNetworkReply::OperationCanceledError ||
                                    reply->error() == QNetworkReply::TimeoutError
                                ? QStringLiteral("no answer")
                                : QStringLiteral("no connection");
        failed(unreachable, connectionFailed);
        return;
    }
    // One byte over the limit is enough for classifyReadReply() to see that a body is too large:
    // 262144 bytes pass, 262145 do not.
    const QByteArray body = reply->read(largestReadReplyBytes + 1);
    const QByteArray retryAfter = reply->rawHeader("Retry-After");
    if (profileStep) {
        const ProfileGetReply read = readProfileGetReply(httpStatus, body, retryAfter);
        if (read.outcome.kind != SlackReadOutcome::Read) {
            failed(read.outcome, false);
            return;
        }
        profile = read.profile;
        send(Step::Dnd);
        return;
    }
    const DndInfoReply read = readDndInfoReply(httpStatus, body, retryAfter);
    if (read.outcome.kind != SlackReadOutcome::Read) {
        failed(read.outcome, false);
        return;
    }
    const SlackDecision now =
        decideFromSlack(profile, read.dnd, QDateTime::currentSecsSinceEpoch(), statusList,
                        ownAtSend + publisher.ownStatuses(), chosen);
    // Arms the next read before decisionChanged goes out, so a slot that turns following off also
    // stops that timer.
    readSucceeded();
    if (now != decided) {
        decided = now;
        emit decisionChanged(decided);
    }
}

void SlackFollower::readSucceeded()
{
    retryDelay = 0ms;
    refreshAsked = false;
    setProblem(Problem::None, QString());
    scheduleIn(times.readInterval);
}

void SlackFollower::failed(const SlackReadOutcome &outcome, bool connectionFailed)
{
    const QString method = methodName(step == Step::Profile);
    switch (outcome.kind) {
    case SlackReadOutcome::Read:
        break;
    case SlackReadOutcome::Unreachable: {
        // The connection may be dead; the next request opens another.
        if (connectionFailed && network)
            network->clearConnectionCache();
        const std::chrono::milliseconds delay = nextRetryDelay();
        holdUntil = QDeadlineTimer(delay);
        // Compared before setProblem() below, so a run of failures logs one warning, not one per
        // retry.
        if (trouble != Problem::Unreachable)
            qCWarning(lcSlack).noquote()
                << "Slack's state could not be read:" << loggableText(outcome.error);
        setProblem(Problem::Unreachable, outcome.error);
        scheduleIn(delay);
        return;
    }
    case SlackReadOutcome::RateLimited: {
        // With the default cap, a Retry-After of 30 gives 30 s and one of 300 is cut to 120 s; -1
        // falls back to the doubling pause.
        const std::chrono::milliseconds delay =
            outcome.retryAfterSeconds >= 0
                ? std::min<std::chrono::milliseconds>(
                      std::chrono::seconds(outcome.retryAfterSeconds), times.retryCap)
                : nextRetryDelay();
        holdUntil = QDeadlineTimer(delay);
        qCWarning(lcSlack).noquote()
            << "Slack asked to wait before reading its state again:" << delay.count() << "ms";
        scheduleIn(delay);
        return;
    }
    case SlackReadOutcome::Malformed:
    case SlackReadOutcome::Refused:
        qCWarning(lcSlack).noquote()
            << "Slack's answer to" << method << "was ignored:" << loggableText(outcome.error);
        scheduleIn(times.readInterval);
        return;
    case SlackReadOutcome::MissingScope:
        qCWarning(lcSlack).noquote()
            << "Slack does not allow Nudora to read the status:" << method << "needs a scope";
        halted = true;
        setProblem(Problem::MissingScope, outcome.error);
        return;
    case SlackReadOutcome::TokenRefused:
        // If this read already asked for a refresh, or the publisher declines, the refusal stands
        // and reading halts; otherwise refresh and refusal could follow each other endlessly.
        if (!refreshAsked && (outcome.error == QLatin1String("token_expired") ||
                              outcome.error == QLatin1String("invalid_auth"))) {
            refreshAsked = true;
            if (publisher.refreshForReader()) {
                awaitingRefresh = true;
                return;
            }
        }
        qCWarning(lcSlack).noquote()
            << "Slack refused the token for reading:" << loggableText(outcome.error);
        halted = true;
        setProblem(Problem::TokenRefused, outcome.error);
        return;
    }
}

void SlackFollower::credentialsRefreshed()
{
    // Refreshes the publisher makes for its own writes are ignored here. The read restarts at the
    // profile step, even if dnd.info was the one refused.
    if (!awaitingRefresh)
        return;
    awaitingRefresh = false;
    readWhenDue();
}

// A refresh the follower waits for ended without new credentials.
void SlackFollower::publisherSyncChanged()
{
    if (!awaitingRefresh || publisher.isRefreshing())
        return;
    awaitingRefresh = false;
    if (publisher.sync() == SlackStatusPublisher::Sync::TokenRefused) {
        halted = true;
        setProblem(Problem::TokenRefused, publisher.syncReason());
        return;
    }
    // refreshAsked stays set, so the retry sends the token at hand instead of asking for another
    // refresh.
    const std::chrono::milliseconds delay = nextRetryDelay();
    holdUntil = QDeadlineTimer(delay);
    scheduleIn(delay);
}

void SlackFollower::scheduleIn(std::chrono::milliseconds delay)
{
    // A slot of problemChanged may have turned following off just before this call; without the
    // check the timer would start again.
    if (!following)
        return;
    timer.start(std::max(delay, 0ms));
}

std::chrono::milliseconds SlackFollower::nextRetryDelay()
{
    // With the defaults the pauses are 2, 4, 8, 16, 32 and 64 s, then 120 s, because 128 s exceeds
    // the cap. Zero means no back-off since the last complete read.
    retryDelay = retryDelay == 0ms ? times.retryBase : std::min(retryDelay * 2, times.retryCap);
    return retryDelay;
}

void SlackFollower::setProblem(Problem problem, const QString &reason)
{
    if (problem == trouble && reason == troubleReason)
        return;
    trouble = problem;
    troubleReason = reason;
    emit problemChanged();
}
