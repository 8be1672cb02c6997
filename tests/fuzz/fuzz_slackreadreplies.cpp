// libFuzzer target over the readers of Slack's answers to users.profile.get
// and dnd.info, and what Slack's state decides. The first two bytes choose
// the HTTP status, the third which reader, the bytes up to the first newline
// are the "Retry-After" value, the rest is the body. Nothing may crash or
// trip a sanitizer, and the outcomes must keep their promises: a 429 is a
// rate limit, a 5xx worth a retry, a reply read only from a 2xx, every
// failure says why, times are never negative, and a decision names a status
// from 1 to 3 only when it is one.

#include "fuzzcheck.h"
#include "slack/dndinforeply.h"
#include "slack/profilegetreply.h"
#include "slack/slackfollowdecision.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void checkOutcome(const SlackReadOutcome &outcome, int httpStatus)
{
    if (httpStatus == 429)
        require(outcome.kind == SlackReadOutcome::RateLimited, "429 not a rate limit");
    if (httpStatus >= 500)
        require(outcome.kind == SlackReadOutcome::Unreachable, "5xx not retried");
    if (outcome.kind == SlackReadOutcome::Read)
        require(httpStatus >= 200 && httpStatus < 300 && outcome.error.isEmpty(),
                "read outside 2xx or with an error");
    else
        require(!outcome.error.isEmpty(), "no reason given");
    require(outcome.retryAfterSeconds >= -1 && outcome.retryAfterSeconds <= 86400,
            "Retry-After out of range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3 || size > 1 << 20)
        return 0;
    const int httpStatus = 100 + (data[0] << 8 | data[1]) % 500;
    const bool profileReader = data[2] % 2 == 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 3), static_cast<int>(size - 3));
    const int newline = rest.indexOf('\n');
    const QByteArray retryAfter = newline < 0 ? rest : rest.left(newline);
    const QByteArray body = newline < 0 ? QByteArray() : rest.mid(newline + 1);

    SlackProfileState profile;
    SlackDndState dnd;
    if (profileReader) {
        const ProfileGetReply reply = readProfileGetReply(httpStatus, body, retryAfter);
        checkOutcome(reply.outcome, httpStatus);
        require(reply.profile.statusExpiration >= 0, "negative expiration");
        profile = reply.profile;
    } else {
        const DndInfoReply reply = readDndInfoReply(httpStatus, body, retryAfter);
        checkOutcome(reply.outcome, httpStatus);
        require(reply.dnd.nextDndStart >= 0 && reply.dnd.nextDndEnd >= 0 &&
                    reply.dnd.snoozeEnd >= 0,
                "negative time");
        dnd = reply.dnd;
    }
    const SlackDecision decision =
        decideFromSlack(profile, dnd, 1700000000, defaultStatuses, {defaultStatuses[0]}, {3, 0});
    if (decision.kind == SlackDecision::Status)
        require(decision.status >= 1 && decision.status <= 3, "status out of range");
    else
        require(decision.status == 0, "a status without a status decision");
    return 0;
}
