/*
 * Maps the credentials to three settings keys and back, enciphering both tokens and leaving the
 * expiry as plain text. No copy is held here: each call goes to the settings store.
 */
#include "slack/slackcredentialsfile.h"

#include "secrets/settingssecret.h"

namespace {

const QString tokenKey = QStringLiteral("token");
const QString refreshTokenKey = QStringLiteral("refreshToken");
const QString tokenExpiryKey = QStringLiteral("tokenExpiry");

} // namespace

bool SlackCredentialsFile::holdsToken() const
{
    return !settings.value(tokenKey).toString().isEmpty();
}

// A missing or unreadable expiry parses to an invalid QDateTime, which the credentials take as a
// token that does not expire.
SlackCredentials SlackCredentialsFile::read() const
{
    return {decipheredSecret(settings.value(tokenKey)),
            decipheredSecret(settings.value(refreshTokenKey)),
            QDateTime::fromString(settings.value(tokenExpiryKey).toString(), Qt::ISODate)};
}

SettingsResult SlackCredentialsFile::write(const SlackCredentials &credentials)
{
    // The empty QVariant drops the key, so an earlier token's refresh token or expiry cannot
    // linger beside the new token.
    const QVariant refreshToken = credentials.refreshToken.isEmpty()
                                      ? QVariant()
                                      : encipheredSecret(credentials.refreshToken);
    // ISODate has whole seconds, so an expiry at 12:00:00.900 reads back as 12:00:00.
    const QVariant expiry = credentials.expiresAt.isValid()
                                ? QVariant(credentials.expiresAt.toUTC().toString(Qt::ISODate))
                                : QVariant();
    return settings.replaceValues({{tokenKey, encipheredSecret(credentials.token)},
                                   {refreshTokenKey, refreshToken},
                                   {tokenExpiryKey, expiry}});
}

SettingsResult SlackCredentialsFile::clear()
{
    return settings.removeValues({tokenKey, refreshTokenKey, tokenExpiryKey});
}
