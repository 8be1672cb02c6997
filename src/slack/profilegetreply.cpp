/*
 * Turns the answer to a profile request into status text, emoji, expiry and a huddle flag, once
 * classifyReadReply has accepted it. The text and the emoji must be strings, though they may be
 * empty; the expiry and the huddle state may be absent or null. result.profile is filled only
 * after the last check, so a Malformed reply never carries part of a profile.
 */
#include "slack/profilegetreply.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

// Far beyond any real time, small enough to stay exact in a double.
constexpr double latestSeconds = 1e12;

// Builds a new result, so nothing gathered before the error is passed on.
ProfileGetReply malformed(const char *why)
{
    ProfileGetReply result;
    result.outcome.kind = SlackReadOutcome::Malformed;
    result.outcome.error = QString::fromLatin1(why);
    return result;
}

} // namespace

ProfileGetReply readProfileGetReply(int httpStatus, const QByteArray &body,
                                    const QByteArray &retryAfter)
{
    ProfileGetReply result;
    QJsonObject reply;
    result.outcome = classifyReadReply(httpStatus, body, retryAfter, &reply);
    if (result.outcome.kind != SlackReadOutcome::Read)
        return result;

    const QJsonValue profileValue = reply.value(QLatin1String("profile"));
    if (!profileValue.isObject())
        return malformed("no profile");
    const QJsonObject profile = profileValue.toObject();
    const QJsonValue text = profile.value(QLatin1String("status_text"));
    const QJsonValue emoji = profile.value(QLatin1String("status_emoji"));
    if (!text.isString())
        return malformed("status_text is not a string");
    if (!emoji.isString())
        return malformed("status_emoji is not a string");
    const QJsonValue expiration = profile.value(QLatin1String("status_expiration"));
    // Stays 0 when the field is absent or null, the same value as an explicit 0.
    qint64 expirationSeconds = 0;
    if (!expiration.isUndefined() && !expiration.isNull()) {
        const double seconds = expiration.toDouble(-1);
        // 1700000000 passes; 1.5, -1 and the string "1700000000" are refused.
        if (!expiration.isDouble() || seconds < 0 || seconds > latestSeconds ||
            std::floor(seconds) != seconds)
            return malformed("status_expiration is not a time");
        expirationSeconds = static_cast<qint64>(seconds);
    }
    const QJsonValue huddle = profile.value(QLatin1String("huddle_state"));
    if (!huddle.isUndefined() && !huddle.isNull() && !huddle.isString())
        return malformed("huddle_state is not a string");

    result.profile.statusText = text.toString();
    result.profile.statusEmoji = emoji.toString();
    result.profile.statusExpiration = expirationSeconds;
    // An absent or null state gives an empty string here and so false, as does any other string.
    result.profile.inHuddle = huddle.toString() == QLatin1String("in_a_huddle");
    return result;
}
