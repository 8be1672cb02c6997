/*
 * Converts a secret to and from its stored text, building a TokenCipher from the current
 * AppConfig's cipherKey on each call.
 */
#include "secrets/settingssecret.h"

#include "config/appconfig.h"
#include "crypto/tokencipher.h"

QVariant encipheredSecret(const QString &secret)
{
    return TokenCipher(AppConfig::current().cipherKey).encipherToText(secret);
}

QString decipheredSecret(const QVariant &stored)
{
    const QString text = stored.toString();
    if (text.isEmpty())
        return QString();
    return TokenCipher(AppConfig::current().cipherKey).decipherToText(text);
}
