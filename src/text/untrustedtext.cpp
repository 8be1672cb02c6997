/*
 * Both functions shorten the text first and then go through it character by character, one
 * escaping control and format characters for logs, the other dropping them for labels.
 */
#include "text/untrustedtext.h"

namespace {

const QChar ellipsis(0x2026);

QString cut(const QString &text, int maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // The ellipsis comes on top of the limit, so a cut text has maxLength + 1 characters.
    return text.left(maxLength) + ellipsis;
}

} // namespace

QString loggableText(const QString &text, int maxLength)
{
    QString out;
    const QString source = cut(text, maxLength);
    out.reserve(source.size());
    for (const QChar c : source) {
        switch (c.unicode()) {
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\\':
            // Doubling keeps a backslash from the source apart from the escapes written here.
            out += QLatin1String("\\\\");
            break;
        default:
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString displayableText(const QString &text, int maxLength)
{
    QString out;
    const QString source = cut(text, maxLength);
    out.reserve(source.size());
    for (const QChar c : source) {
        if (c == QLatin1Char('\n') ||
            (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format))
            out += c;
    }
    return out;
}
