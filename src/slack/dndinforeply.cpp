/*
 * Turns the HTTP answer to dnd.info into a SlackDndState and tells from such a state whether
 * notifications are held back at a given moment. readDndInfoReply first lets classifyReadReply
 * judge the answer as a whole, then checks each field it uses before it fills dnd, so a Malformed
 * result carries only default values. inEffectAt reads no clock: the caller passes the time, in
 * the same epoch seconds as the fields.
 */
#include "slack/dndinforeply.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

// Small enough that whole numbers up to it are exact in a double and the cast to qint64 cannot
// overflow.
constexpr double latestSeconds = 1e12;

// A time field: absent or null reads as 0; false when it is not a time.
bool readTime(const QJsonObject &reply, const char *name, qint64 *seconds)
{
    const QJsonValue value = reply.value(QLatin1String(name));
    *seconds = 0;
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // 0 and 1700000000 pass; -1, 1.5 and 2e12 are refused.
    if (number < 0 || number > latestSeconds || std::floor(number) != number)
        return false;
    *seconds = static_cast<qint64>(number);
    return true;
}

DndInfoReply malformed(const QString &why)
{
    DndInfoReply result;
    result.outcome.kind = SlackReadOutcome::Malformed;
    result.outcome.error = why;
    return result;
}

} // namespace

bool SlackDndState::inEffectAt(qint64 now) const
{
    // A snooze without an end holds until snoozeEnabled is turned off; one whose end has passed
    // falls through to the schedule.
    if (snoozeEnabled && (snoozeEnd == 0 || now < snoozeEnd))
        return true;
    if (!dndEnabled || nextDndEnd == 0)
        return false;
    if (nextDndStart <= now && now < nextDndEnd)
        return true;
    // With start 2000 and end 1000, now 900 is still inside the running window; at 1000 it is
    // over, as the end is exclusive.
    return nextDndEnd < nextDndStart && now < nextDndEnd;
}

DndInfoReply readDndInfoReply(int httpStatus, const QByteArray &body, const QByteArray &retryAfter)
{
    DndInfoReply result;
    QJsonObject reply;
    result.outcome = classifyReadReply(httpStatus, body, retryAfter, &reply);
    if (result.outcome.kind != SlackReadOutcome::Read)
        return result;

    const QJsonValue enabled = reply.value(QLatin1String("dnd_enabled"));
    if (!enabled.isBool())
        return malformed(QStringLiteral("dnd_enabled is not a boolean"));
    const QJsonValue snoozed = reply.value(QLatin1String("snooze_enabled"));
    if (!snoozed.isUndefined() && !snoozed.isNull() && !snoozed.isBool())
        return malformed(QStringLiteral("snooze_enabled is not a boolean"));
    // This pass only checks, which is why the reads into result.dnd below can ignore what readTime
    // returns.
    for (const char *name : {"next_dnd_start_ts", "next_dnd_end_ts", "snooze_endtime"}) {
        qint64 ignored = 0;
        if (!readTime(reply, name, &ignored))
            return malformed(QStringLiteral("%1 is not a time").arg(QLatin1String(name)));
    }
    result.dnd.dndEnabled = enabled.toBool();
    result.dnd.snoozeEnabled = snoozed.toBool(false);
    readTime(reply, "next_dnd_start_ts", &result.dnd.nextDndStart);
    readTime(reply, "next_dnd_end_ts", &result.dnd.nextDndEnd);
    readTime(reply, "snooze_endtime", &result.dnd.snoozeEnd);
    return result;
}
