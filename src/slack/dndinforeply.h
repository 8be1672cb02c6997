#pragma once

#include "slack/slackreadreply.h"

#include <QByteArray>
#include <QtGlobal>

// The user's Do Not Disturb in Slack; times in seconds since the epoch, 0
// when Slack gave none.
struct SlackDndState {
    // The notification schedule is on.
    bool dndEnabled = false;
    qint64 nextDndStart = 0;
    qint64 nextDndEnd = 0;
    // Notifications are snoozed by hand, until snoozeEnd.
    bool snoozeEnabled = false;
    qint64 snoozeEnd = 0;

    // Whether Do Not Disturb is in effect at `now`: snoozed (until its end,
    // when one is given), or inside the scheduled window. Inside the window
    // Slack may already give the next day's start, later than the end.
    bool inEffectAt(qint64 now) const;
};

struct DndInfoReply {
    SlackReadOutcome outcome;
    // Filled when outcome.kind is Read.
    SlackDndState dnd;
};

// Reads an HTTP answer (status code > 0) to dnd.info. dnd_enabled must be a
// boolean; next_dnd_start_ts, next_dnd_end_ts and snooze_endtime, when
// present, whole numbers of seconds from 0; snooze_enabled, when present, a
// boolean. Anything else is Malformed, with the field named in the error.
DndInfoReply readDndInfoReply(int httpStatus, const QByteArray &body, const QByteArray &retryAfter);
