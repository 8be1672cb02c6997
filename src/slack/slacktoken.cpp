/*
 * Judges a token by its characters alone, one UTF-16 unit at a time.
 */
#include "slack/slacktoken.h"

bool isWellFormedToken(const QString &token)
{
    if (token.isEmpty())
        return false;
    for (const QChar c : token) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}
