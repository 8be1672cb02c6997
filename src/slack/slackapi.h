#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVector>

// The formats of Nudora's exchanges with Slack: URLs, form bodies, the profile
// text of a status update and the reply of the token exchange. Pure functions
// over strings and bytes; no network and no widgets.

// An HTTPS URL on the Slack host ("slack.com" or "host:port"), given the path
// and query, parsed in tolerant mode. The scheme is always https.
QUrl slackUrl(const QString &host, const QString &pathAndQuery);

// The user scopes a sign-in asks for: "users.profile:write", and with
// `reading` also "users.profile:read" and "dnd:read", comma-separated.
QString slackUserScope(bool reading);
// Whether this process's sign-ins ask for the reading scopes ("Follow
// Slack" is on); off until set. signInUserScope() is the scope that follows.
void setSignInReadsSlack(bool reading);
QString signInUserScope();

// The OAuth page that asks the user to grant `userScope`; the default is
// users.profile:write alone while signInReadsSlack is off.
QUrl authorizationUrl(const QString &host, const QString &clientId,
                      const QString &userScope = signInUserScope());

// The same page for a PKCE sign-in with a loopback redirect: also the
// redirect_uri, the state and the S256 code challenge.
QUrl pkceAuthorizationUrl(const QString &host, const QString &clientId, const QString &redirectUri,
                          const QString &state, const QString &codeChallenge,
                          const QString &userScope = signInUserScope());

// The text as a JSON string: in quotation marks, with the quotation mark, the
// reverse solidus and U+0000 to U+001F escaped; every other character as it is.
QString jsonString(const QString &text);

// The profile of a status update, exactly in this layout:
// { "status_text": N, "status_emoji": E, "status_expiration": 0 }
QString profileText(const QString &statusText, const QString &statusEmoji);

using FormFields = QVector<QPair<QString, QString>>;

// An application/x-www-form-urlencoded body of the fields in their order.
// Keys and values are UTF-8 with every byte outside A-Z a-z 0-9 - . _ ~
// percent-encoded, so any text (also "+", "%", "&", "=") decodes back to
// itself with a standard form decoder.
QByteArray formBody(const FormFields &fields);

// The fields of the oauth.v2.access requests, in this order:
// the code pasted by the user of a build with a client secret;
FormFields codeExchangeFields(const QString &clientId, const QString &clientSecret,
                              const QString &code);
// the code of a PKCE sign-in (no client_secret field at all);
FormFields pkceExchangeFields(const QString &clientId, const QString &code,
                              const QString &codeVerifier, const QString &redirectUri);
// a rotating token's refresh; client_secret only when not empty.
FormFields refreshFields(const QString &clientId, const QString &clientSecret,
                         const QString &refreshToken);

// What the token exchange or refresh (oauth.v2.access) answered. A reply
// counts as a success only when "ok" is true and it carries a non-empty,
// well-formed access_token; otherwise error says why (Slack's "error" text,
// empty when there is none). Each of access_token, refresh_token and
// expires_in is read from authed_user first, then from the top level (where a
// refresh reply may carry them).
struct TokenExchangeReply {
    bool ok = false;
    QString token;
    // Empty when the token does not rotate.
    QString refreshToken;
    // Seconds the token lives; -1 when the reply does not say.
    qint64 expiresInSeconds = -1;
    QString error;
};

TokenExchangeReply readTokenExchangeReply(const QByteArray &body);
