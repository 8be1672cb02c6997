/*
 * Checks how status and colour arguments are written, without looking up any status.
 */
#include "instance/requestargument.h"

#include <QRegularExpression>

bool isStatusNumber(const QString &argument)
{
    return argument == QLatin1String("1") || argument == QLatin1String("2") ||
           argument == QLatin1String("3");
}

bool isColorArgument(const QString &argument)
{
    // Anchored at both ends: "#ff8000" matches, "#ff80001" and "ff8000" do not.
    static const QRegularExpression rgb(
        QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{6}")));
    return rgb.match(argument).hasMatch();
}
