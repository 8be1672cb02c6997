/*
 * Turns a status argument into a status number and words the message for an argument that matches
 * nothing.
 */
#include "status/statusargument.h"

#include "instance/requestargument.h"

#include <QStringList>

int statusNumberFor(const QString &argument, const StatusArray &statuses)
{
    // Numbers are tried first, so 2 means the second status even if another is named "2".
    if (isStatusNumber(argument))
        return argument.toInt();
    for (int index = 0; index < int(statuses.size()); ++index) {
        if (statuses[index].name.compare(argument, Qt::CaseInsensitive) == 0)
            return index + 1;
    }
    return 0;
}

QString unknownStatusText(const QString &argument, const StatusArray &statuses)
{
    // The argument is echoed, up to a length that still reads as a name.
    constexpr int longestEcho = 100;
    QString echoed = argument.left(longestEcho);
    if (echoed.size() < argument.size()) {
        // A cut inside a surrogate pair would leave half a character, so that half goes too.
        if (echoed.at(echoed.size() - 1).isHighSurrogate())
            echoed.chop(1);
        echoed += QChar(0x2026);
    }
    QStringList names;
    for (const Status &status : statuses)
        names << QStringLiteral("\"%1\"").arg(status.name);
    // The two-argument arg substitutes in one pass, so a %2 inside the echoed argument stays
    // literal.
    return QStringLiteral("There is no status called \"%1\"; the statuses are %2 (or 1 to 3).")
        .arg(echoed, names.join(QStringLiteral(", ")));
}
