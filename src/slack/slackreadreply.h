#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// What an answer to one of Slack's reading methods (users.profile.get,
// dnd.info) comes to before its fields are read.
struct SlackReadOutcome {
    enum Kind {
        Read,         // "ok": true; the fields follow
        Unreachable,  // no usable answer (5xx, a 2xx that is not Slack's JSON): try again later
        RateLimited,  // Slack asked to wait: read again after retryAfterSeconds
        Malformed,    // Slack's JSON, but not as documented (too big, fields missing or mistyped)
        MissingScope, // the token may not read this: the user must sign in again
        TokenRefused, // Slack refused the token (error says which way)
        Refused,      // any other refusal
    };
    Kind kind = Unreachable;
    // Slack's "error" code, or a short reason when Slack gave none.
    QString error;
    // From "Retry-After" on a rate limit; -1 when absent or unreadable.
    int retryAfterSeconds = -1;
};

// The largest answer a reading method is read from; a bigger one is Malformed.
constexpr int largestReadReplyBytes = 256 * 1024;

// Classifies an HTTP answer (status code > 0). On Read, `object` receives
// the reply's JSON object.
SlackReadOutcome classifyReadReply(int httpStatus, const QByteArray &body,
                                   const QByteArray &retryAfter, QJsonObject *object);
