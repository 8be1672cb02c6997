/*
 * Builds the URLs, form fields and JSON text sent to Slack, and reads the reply that brings a
 * token. A sign-in starts from one of the two authorization URLs, and the code it yields goes into
 * the matching exchange fields, which formBody encodes. The one shared state is the reading flag:
 * it has to be set before a URL is built with the default scope, because that default is evaluated
 * at each call.
 */
#include "slack/slackapi.h"

#include "slack/slacktoken.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

QUrl slackUrl(const QString &host, const QString &pathAndQuery)
{
    return QUrl(QStringLiteral("https://") + host + pathAndQuery, QUrl::TolerantMode);
}

namespace {

// A change affects the URLs built afterwards; one already built keeps its scope.
bool signInReads = false;

} // namespace

QString slackUserScope(bool reading)
{
    return reading ? QStringLiteral("users.profile:write,users.profile:read,dnd:read")
                   : QStringLiteral("users.profile:write");
}

void setSignInReadsSlack(bool reading)
{
    signInReads = reading;
}

QString signInUserScope()
{
    return slackUserScope(signInReads);
}

// The values are joined as they are, without the encoding pkceAuthorizationUrl applies, so callers
// must pass text free of query delimiters such as "&" and "#".
QUrl authorizationUrl(const QString &host, const QString &clientId, const QString &userScope)
{
    return slackUrl(host, QStringLiteral("/oauth/v2/authorize?user_scope=") + userScope +
                              QStringLiteral("&client_id=") + clientId);
}

QUrl pkceAuthorizationUrl(const QString &host, const QString &clientId, const QString &redirectUri,
                          const QString &state, const QString &codeChallenge,
                          const QString &userScope)
{
    QUrl url = slackUrl(host, QStringLiteral("/oauth/v2/authorize"));
    // Every value fully percent-encoded, so that a redirect URI's ":" and "/"
    // cannot be read as part of the query's structure.
    QByteArray query = "user_scope=" + QUrl::toPercentEncoding(userScope);
    const FormFields fields = {{QStringLiteral("client_id"), clientId},
                               {QStringLiteral("redirect_uri"), redirectUri},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("code_challenge"), codeChallenge},
                               {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}};
    // formBody puts "&" only between fields, so the one after the scope is added here.
    query += '&' + formBody(fields);
    // The query is already encoded and pure ASCII, so Latin-1 loses nothing, and strict mode takes
    // it without correcting it: the scope's ":" stays "%3A".
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

FormFields codeExchangeFields(const QString &clientId, const QString &clientSecret,
                              const QString &code)
{
    return {{QStringLiteral("client_id"), clientId},
            {QStringLiteral("client_secret"), clientSecret},
            {QStringLiteral("code"), code}};
}

// codeVerifier must be the one the authorization URL's code challenge was derived from, and
// redirectUri the same text as in that URL, or the exchange is refused.
FormFields pkceExchangeFields(const QString &clientId, const QString &code,
                              const QString &codeVerifier, const QString &redirectUri)
{
    return {{QStringLiteral("client_id"), clientId},
            {QStringLiteral("code"), code},
            {QStringLiteral("code_verifier"), codeVerifier},
            {QStringLiteral("redirect_uri"), redirectUri},
            {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}};
}

FormFields refreshFields(const QString &clientId, const QString &clientSecret,
                         const QString &refreshToken)
{
    FormFields fields = {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                         {QStringLiteral("refresh_token"), refreshToken},
                         {QStringLiteral("client_id"), clientId}};
    if (!clientSecret.isEmpty())
        fields.append({QStringLiteral("client_secret"), clientSecret});
    return fields;
}

QString jsonString(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('"');
    // Walks UTF-16 units. Both halves of a surrogate pair are above 0x1F and match no case, so an
    // emoji passes through intact.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            quoted += QLatin1String("\\\"");
            break;
        case '\\':
            quoted += QLatin1String("\\\\");
            break;
        case '\b':
            quoted += QLatin1String("\\b");
            break;
        case '\f':
            quoted += QLatin1String("\\f");
            break;
        case '\n':
            quoted += QLatin1String("\\n");
            break;
        case '\r':
            quoted += QLatin1String("\\r");
            break;
        case '\t':
            quoted += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                quoted += c;
        }
    }
    quoted += QLatin1Char('"');
    return quoted;
}

// Joined by hand because QJsonObject would sort the keys, and without arg() so that a "%1" in the
// user's text stays as typed. jsonString keeps a quotation mark in the text from ending the string
// early.
QString profileText(const QString &statusText, const QString &statusEmoji)
{
    return QStringLiteral("{ \"status_text\": ") + jsonString(statusText) +
           QStringLiteral(", \"status_emoji\": ") + jsonString(statusEmoji) +
           QStringLiteral(", \"status_expiration\": 0 }");
}

// The key "a b" with the value "x&y" gives "a%20b=x%26y"; a space becomes %20, not "+". An empty
// list gives an empty body.
QByteArray formBody(const FormFields &fields)
{
    QByteArray body;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            body += '&';
        body += QUrl::toPercentEncoding(fields[i].first);
        body += '=';
        body += QUrl::toPercentEncoding(fields[i].second);
    }
    return body;
}

TokenExchangeReply readTokenExchangeReply(const QByteArray &body)
{
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    TokenExchangeReply result;
    // A body that is not a JSON object, or an "ok" that is not a boolean, also lands here, with an
    // empty error.
    if (!reply.value(QLatin1String("ok")).toBool(false)) {
        result.error = reply.value(QLatin1String("error")).toString();
        return result;
    }
    const QJsonObject user = reply.value(QLatin1String("authed_user")).toObject();
    // authed_user first, then the top level.
    const auto field = [&](const char *name) {
        const QLatin1String key(name);
        // Presence decides, not content: a null access_token inside authed_user hides a good one
        // at the top level, and the reply then fails as having no token.
        return user.contains(key) ? user.value(key) : reply.value(key);
    };
    result.token = field("access_token").toString();
    if (result.token.isEmpty()) {
        result.error = QStringLiteral("no access token in the reply");
        return result;
    }
    if (!isWellFormedToken(result.token)) {
        // Cleared so that a failed reply carries no token a caller could use by mistake.
        result.token.clear();
        result.error = QStringLiteral("the access token in the reply is not usable");
        return result;
    }
    result.refreshToken = field("refresh_token").toString();
    // A malformed refresh token does not fail the reply; the access token is kept and treated as
    // one that does not rotate.
    if (!result.refreshToken.isEmpty() && !isWellFormedToken(result.refreshToken))
        result.refreshToken.clear();
    const QJsonValue expiresIn = field("expires_in");
    // The range is checked before the cast, since converting a double that does not fit is
    // undefined. 43200.5 becomes 43200; a negative number or the text "43200" leaves -1.
    if (expiresIn.isDouble() && expiresIn.toDouble() >= 0 && expiresIn.toDouble() < 1e9)
        result.expiresInSeconds = static_cast<qint64>(expiresIn.toDouble());
    result.ok = true;
    return result;
}
