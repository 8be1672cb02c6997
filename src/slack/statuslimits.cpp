/*
 * Counts text after joining surrogate pairs: an emoji of two UTF-16 units counts as one.
 */
#include "slack/statuslimits.h"

#include <QRegularExpression>

bool fitsStatusText(const QString &text)
{
    return text.toUcs4().size() <= longestStatusText;
}

bool isEmojiCode(const QString &code)
{
    static const QRegularExpression pattern(QStringLiteral("\\A(:[A-Za-z0-9_+'-]+:)?\\z"));
    return pattern.match(code).hasMatch();
}
