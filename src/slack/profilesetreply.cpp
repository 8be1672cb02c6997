/*
 * Sorts one HTTP answer into a ProfileSetOutcome by testing the status code and then the JSON body
 * in a fixed order, where the first match decides. readProfileSetReply runs the tests, with
 * parseRetryAfterSeconds supplying the wait and isTokenError picking out the token codes. Nothing
 * is kept between calls, so equal input gives an equal outcome.
 */
#include "slack/profilesetreply.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>

namespace {

// Longer waits than a day are taken as a day; the caller caps them further.
constexpr int longestRetryAfterSeconds = 86400;

ProfileSetOutcome outcome(ProfileSetOutcome::Kind kind, const QString &error,
                          int retryAfterSeconds = -1)
{
    ProfileSetOutcome result;
    result.kind = kind;
    result.error = error;
    result.retryAfterSeconds = retryAfterSeconds;
    return result;
}

QString httpReason(int httpStatus)
{
    return QStringLiteral("HTTP %1").arg(httpStatus);
}

} // namespace

bool isTokenError(const QString &error)
{
    static const QStringList tokenErrors = {
        QStringLiteral("invalid_auth"),  QStringLiteral("token_revoked"),
        QStringLiteral("token_expired"), QStringLiteral("account_inactive"),
        QStringLiteral("not_authed"),    QStringLiteral("missing_scope"),
        QStringLiteral("no_permission"),
    };
    return tokenErrors.contains(error);
}

int parseRetryAfterSeconds(const QByteArray &value)
{
    const QByteArray digits = value.trimmed();
    if (digits.isEmpty())
        return -1;
    long long seconds = 0;
    // The cap applies at each digit, so the running value never exceeds 86400 and the next product
    // cannot overflow, however long the text. "99999" goes 9, 99, 999, 9999, 86400. A sign, a
    // decimal point or an HTTP date ends in -1.
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        seconds = std::min<long long>(seconds * 10 + (c - '0'), longestRetryAfterSeconds);
    }
    return static_cast<int>(seconds);
}

ProfileSetOutcome readProfileSetReply(int httpStatus, const QByteArray &body,
                                      const QByteArray &retryAfter)
{
    const int retryAfterSeconds = parseRetryAfterSeconds(retryAfter);
    if (httpStatus == 429)
        return outcome(ProfileSetOutcome::RateLimited, QStringLiteral("ratelimited"),
                       retryAfterSeconds);
    if (httpStatus >= 500)
        return outcome(ProfileSetOutcome::Unreachable, httpReason(httpStatus));

    // A body that does not parse gives an empty object, so error is then empty and ok is
    // undefined; the lookups need no check of their own.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject reply = document.object();
    const QJsonValue ok = reply.value(QLatin1String("ok"));
    const QString error = reply.value(QLatin1String("error")).toString();

    // The body's code counts whatever the remaining status: HTTP 200 with "invalid_auth" ends
    // here, and a 401 without a code reports "HTTP 401".
    if (isTokenError(error) || httpStatus == 401)
        return outcome(ProfileSetOutcome::TokenRefused,
                       error.isEmpty() ? httpReason(httpStatus) : error);
    // Must come before the 2xx branch, which would turn this "ok": false into Refused and so end
    // the retries.
    if (error == QLatin1String("ratelimited"))
        return outcome(ProfileSetOutcome::RateLimited, error, retryAfterSeconds);
    if (httpStatus >= 200 && httpStatus < 300) {
        // A 2xx that is not Slack's JSON comes from something in between (a
        // portal, a proxy): the status did not reach Slack.
        if (!document.isObject() || !ok.isBool())
            return outcome(ProfileSetOutcome::Unreachable, QStringLiteral("unreadable reply"));
        if (ok.toBool())
            return outcome(ProfileSetOutcome::Arrived, QString());
        return outcome(ProfileSetOutcome::Refused,
                       error.isEmpty() ? QStringLiteral("no reason given") : error);
    }
    // What is left is outside 2xx and below 500: a 404 without an error code becomes Refused with
    // "HTTP 404".
    return outcome(ProfileSetOutcome::Refused, error.isEmpty() ? httpReason(httpStatus) : error);
}
