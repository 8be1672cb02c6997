// libFuzzer target over the reader of Slack's answer to users.profile.set.
// The first two bytes choose the HTTP status, the bytes up to the first
// newline are the "Retry-After" value, the rest is the body. Nothing may crash
// or trip a sanitizer, and the outcome must keep its promises: a rate limit's
// wait is absent or within a day, a 429 is always a rate limit, a 5xx always
// worth a retry, and every outcome but an arrival says why.

#include "fuzzcheck.h"
#include "slack/profilesetreply.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2 || size > 1 << 20)
        return 0;
    const int httpStatus = 100 + (data[0] << 8 | data[1]) % 500;
    const QByteArray rest(reinterpret_cast<const char *>(data + 2), static_cast<int>(size - 2));
    const int newline = rest.indexOf('\n');
    const QByteArray retryAfter = newline < 0 ? rest : rest.left(newline);
    const QByteArray body = newline < 0 ? QByteArray() : rest.mid(newline + 1);

    const int seconds = parseRetryAfterSeconds(retryAfter);
    require(seconds >= -1 && seconds <= 86400, "Retry-After out of range");

    const ProfileSetOutcome outcome = readProfileSetReply(httpStatus, body, retryAfter);
    require(outcome.retryAfterSeconds == -1 || outcome.retryAfterSeconds == seconds,
            "wait differs from Retry-After");
    if (httpStatus == 429)
        require(outcome.kind == ProfileSetOutcome::RateLimited, "429 not a rate limit");
    if (httpStatus >= 500)
        require(outcome.kind == ProfileSetOutcome::Unreachable, "5xx not retried");
    if (outcome.kind == ProfileSetOutcome::Arrived)
        require(httpStatus >= 200 && httpStatus < 300 && outcome.error.isEmpty(),
                "arrival outside 2xx or with an error");
    else
        require(!outcome.error.isEmpty(), "no reason given");
    if (outcome.kind == ProfileSetOutcome::TokenRefused)
        require(isTokenError(outcome.error) || httpStatus == 401, "token refused without cause");
    return 0;
}
