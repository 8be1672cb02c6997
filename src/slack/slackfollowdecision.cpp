/*
 * Chooses what the Slack state calls for, in order of precedence: do not disturb, a huddle, then
 * the profile's text and emoji. The first match decides, and a default SlackDecision is returned
 * when nothing applies.
 */
#include "slack/slackfollowdecision.h"

#include <algorithm>

namespace {

SlackDecision statusDecision(int number)
{
    SlackDecision decision;
    decision.kind = SlackDecision::Status;
    decision.status = number;
    return decision;
}

bool writes(const Status &status, const SlackProfileState &profile)
{
    return status.name == profile.statusText && status.slackEmoji == profile.statusEmoji;
}

} // namespace

SlackDecision decideFromSlack(const SlackProfileState &profile, const SlackDndState &dnd,
                              qint64 now, const StatusArray &statuses,
                              const QList<Status> &ownWrites, const SlackFollowChoices &choices)
{
    if (choices.dndStatus != 0 && dnd.inEffectAt(now))
        return statusDecision(choices.dndStatus);
    if (profile.inHuddle) {
        SlackDecision decision;
        decision.kind = SlackDecision::Huddle;
        return decision;
    }
    // The expiry second itself counts as expired: with 100, now 99 is still valid and now 100 is
    // not.
    const bool expired = profile.statusExpiration != 0 && now >= profile.statusExpiration;
    if (expired || (profile.statusText.isEmpty() && profile.statusEmoji.isEmpty()))
        return SlackDecision();
    const auto isProfile = [&](const Status &status) { return writes(status, profile); };
    // Tested before the search below, so a profile equal to an own write gives no decision even
    // when it also matches a status.
    if (std::any_of(ownWrites.cbegin(), ownWrites.cend(), isProfile))
        return SlackDecision();
    const auto match = std::find_if(statuses.cbegin(), statuses.cend(), isProfile);
    // Numbers start at 1 because 0 means no choice: a match at index 2 gives 3. Among duplicates
    // the first wins.
    if (match != statuses.cend())
        return statusDecision(static_cast<int>(match - statuses.cbegin()) + 1);
    if (choices.otherStatus != 0)
        return statusDecision(choices.otherStatus);
    return SlackDecision();
}
