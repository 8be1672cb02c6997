/*
 * Sorts an HTTP answer from a Slack reading method into one outcome by checks whose order matters,
 * since the first match returns. Status 429, a 5xx and an oversized body are settled without
 * parsing; after that Slack's error code is looked at before the remaining status codes, and only
 * a 2xx with "ok" true is Read.
 */
#include "slack/slackreadreply.h"

#include "slack/profilesetreply.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace {

SlackReadOutcome outcome(SlackReadOutcome::Kind kind, const QString &error,
                         int retryAfterSeconds = -1)
{
    SlackReadOutcome result;
    result.kind = kind;
    result.error = error;
    result.retryAfterSeconds = retryAfterSeconds;
    return result;
}

} // namespace

SlackReadOutcome classifyReadReply(int httpStatus, const QByteArray &body,
                                   const QByteArray &retryAfter, QJsonObject *object)
{
    const int retryAfterSeconds = parseRetryAfterSeconds(retryAfter);
    if (httpStatus == 429)
        return outcome(SlackReadOutcome::RateLimited, QStringLiteral("ratelimited"),
                       retryAfterSeconds);
    if (httpStatus >= 500)
        return outcome(SlackReadOutcome::Unreachable, QStringLiteral("HTTP %1").arg(httpStatus));
    if (body.size() > largestReadReplyBytes)
        return outcome(SlackReadOutcome::Malformed, QStringLiteral("reply too large"));

    // Anything that is not a JSON object gives an empty reply here, so error is empty and ok
    // undefined; the checks below rely on that instead of stopping early.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject reply = document.object();
    const QJsonValue ok = reply.value(QLatin1String("ok"));
    const QString error = reply.value(QLatin1String("error")).toString();
    // The code counts whatever the remaining status: missing_scope ends here with a 200 as well as
    // with a 403, which would otherwise be Refused.
    if (error == QLatin1String("missing_scope"))
        return outcome(SlackReadOutcome::MissingScope, error);
    if (isTokenError(error) || httpStatus == 401)
        return outcome(SlackReadOutcome::TokenRefused,
                       error.isEmpty() ? QStringLiteral("HTTP %1").arg(httpStatus) : error);
    if (error == QLatin1String("ratelimited"))
        return outcome(SlackReadOutcome::RateLimited, error, retryAfterSeconds);
    if (httpStatus < 200 || httpStatus >= 300)
        return outcome(SlackReadOutcome::Refused,
                       error.isEmpty() ? QStringLiteral("HTTP %1").arg(httpStatus) : error);
    // A 2xx that is not Slack's JSON comes from something in between.
    if (!document.isObject() || !ok.isBool())
        return outcome(SlackReadOutcome::Unreachable, QStringLiteral("unreadable reply"));
    if (!ok.toBool())
        return outcome(SlackReadOutcome::Refused,
                       error.isEmpty() ? QStringLiteral("no reason given") : error);
    // Written only on Read; a null pointer is accepted.
    if (object)
        *object = reply;
    return outcome(SlackReadOutcome::Read, QString());
}
