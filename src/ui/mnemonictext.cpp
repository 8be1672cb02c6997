/*
 * Doubles each ampersand in a copy, so "R&D" becomes "R&&D".
 */
#include "ui/mnemonictext.h"

QString mnemonicFreeText(const QString &name)
{
    return QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}
