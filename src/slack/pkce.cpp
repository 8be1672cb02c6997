/*
 * Makes the random text and the hashed challenge for a PKCE sign-in; nothing is kept here, so the
 * caller must hold on to the verifier until the exchange.
 */
#include "slack/pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

QString randomUnreservedText(int length)
{
    static const char unreserved[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    constexpr int unreservedCount = sizeof unreserved - 1; // 66
    QString text;
    text.reserve(length);
    // bounded() excludes its limit: indexes run from 0 to 65.
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(unreserved[QRandomGenerator::system()->bounded(unreservedCount)]);
    return text;
}

QString pkceChallenge(const QString &verifier)
{
    const QByteArray digest =
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
