#pragma once

#include <QByteArray>
#include <QString>

// What Slack's answer to users.profile.set means for the status it carried.
struct ProfileSetOutcome {
    enum Kind {
        Arrived,      // the status is set
        Unreachable,  // no usable answer (network, time-out, 5xx, unreadable body): try again
        RateLimited,  // Slack asked to wait: try again after retryAfterSeconds
        Refused,      // Slack refused this status (error says why): sending it again is pointless
        TokenRefused, // Slack refused the token: nothing can be sent until the user reconnects
    };
    Kind kind = Unreachable;
    // Slack's "error" code, or a short reason when Slack gave none.
    QString error;
    // From "Retry-After" on a rate limit; -1 when absent or unreadable.
    int retryAfterSeconds = -1;
};

// Reads an HTTP answer (status code > 0) to users.profile.set. A rate limit is
// HTTP 429 or "ok": false with "ratelimited"; the token errors are those no
// retry can mend.
ProfileSetOutcome readProfileSetReply(int httpStatus, const QByteArray &body,
                                      const QByteArray &retryAfter);

// The seconds of a "Retry-After" value in its delta-seconds form (digits,
// surrounding white space allowed), at most 86400; -1 for any other text.
int parseRetryAfterSeconds(const QByteArray &value);

// Whether Slack's error code means the token is no longer accepted.
bool isTokenError(const QString &error);
