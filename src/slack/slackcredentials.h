#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <chrono>

// What Nudora needs to act for the user in Slack: the user token, and for a
// rotating token the refresh token and the moment the token expires.
struct SlackCredentials {
    QString token;
    // Empty for a token that does not rotate.
    QString refreshToken;
    // Invalid for a token that does not expire (UTC).
    QDateTime expiresAt;

    bool isEmpty() const { return token.isEmpty(); }
    // Whether the token expires within this time from now (false when it does not expire).
    bool expiresWithin(std::chrono::milliseconds within) const
    {
        return expiresAt.isValid() &&
               QDateTime::currentDateTimeUtc().msecsTo(expiresAt) < within.count();
    }
};

Q_DECLARE_METATYPE(SlackCredentials)
