#pragma once

#include "slack/dndinforeply.h"
#include "slack/profilegetreply.h"
#include "status/status.h"

#include <QList>
#include <QtGlobal>

// What Slack's own state asks the light to show.
struct SlackDecision {
    enum Kind {
        Nothing, // Slack decides nothing: the user's choice (or a call) shows
        Status,  // status `status` (1 to 3)
        Huddle,  // a huddle: treated as a call
    };
    Kind kind = Nothing;
    int status = 0;

    bool operator==(const SlackDecision &other) const
    {
        return kind == other.kind && status == other.status;
    }
    bool operator!=(const SlackDecision &other) const { return !(*this == other); }
};

// The two submenus: a status number 1 to 3, or 0 for "change nothing".
struct SlackFollowChoices {
    int dndStatus = 3;
    int otherStatus = 0;
};

// The first of these that applies decides:
// 1. Do Not Disturb in effect at `now`, with a status chosen for it;
// 2. a huddle;
// 3. Slack's status is one that Nudora writes for one of `statuses` (the
//    status's name as text, its emoji code as emoji) and none of `ownWrites`
//    (what Nudora last wrote, has in flight or waiting): that status;
// 4. another non-empty status, with a status chosen for it.
// A Slack status whose expiration has passed counts as empty, and Nudora's
// own status (one of `ownWrites`) as none. "Change nothing" lets the next
// rule decide.
SlackDecision decideFromSlack(const SlackProfileState &profile, const SlackDndState &dnd,
                              qint64 now, const StatusArray &statuses,
                              const QList<Status> &ownWrites, const SlackFollowChoices &choices);
