#pragma once

#include "slack/slackreadreply.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The part of the user's Slack profile that Nudora follows.
struct SlackProfileState {
    QString statusText;
    QString statusEmoji;
    // When Slack clears the status, in seconds since the epoch; 0 for never.
    qint64 statusExpiration = 0;
    // huddle_state is "in_a_huddle".
    bool inHuddle = false;
};

struct ProfileGetReply {
    SlackReadOutcome outcome;
    // Filled when outcome.kind is Read.
    SlackProfileState profile;
};

// Reads an HTTP answer (status code > 0) to users.profile.get. "profile"
// must be an object whose status_text and status_emoji are strings;
// status_expiration, when present, a whole number of seconds from 0 (a
// missing one reads as 0) and huddle_state, when present, a string.
// Anything else is Malformed, with the field named in the error.
ProfileGetReply readProfileGetReply(int httpStatus, const QByteArray &body,
                                    const QByteArray &retryAfter);
