#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// What Slack granted: the user token, and for rotating tokens the refresh
// token and when the token expires (invalid when it does not).
struct SlackCredentials {
    QString token;
    QString refreshToken;
    QDateTime expiresAt;

    bool isEmpty() const { return token.isEmpty(); }
};

Q_DECLARE_METATYPE(SlackCredentials)
