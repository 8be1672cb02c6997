#include "slack/slackapi.h"

#include "slack/slacktoken.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

QUrl slackUrl(const QString &host, const QString &pathAndQuery)
{
    return QUrl(QStringLiteral("https://") + host + pathAndQuery, QUrl::TolerantMode);
}

QUrl authorizationUrl(const QString &host, const QString &clientId)
{
    return slackUrl(
        host,
        QStringLiteral("/oauth/v2/authorize?user_scope=users.profile:write&client_id=") + clientId);
}

QString jsonString(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('"');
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

QString profileText(const QString &statusText, const QString &statusEmoji)
{
    return QStringLiteral("{ \"status_text\": ") + jsonString(statusText) +
           QStringLiteral(", \"status_emoji\": ") + jsonString(statusEmoji) +
           QStringLiteral(", \"status_expiration\": 0 }");
}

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
    if (!reply.value(QLatin1String("ok")).toBool(false)) {
        result.error = reply.value(QLatin1String("error")).toString();
        return result;
    }
    result.token = reply.value(QLatin1String("authed_user"))
                       .toObject()
                       .value(QLatin1String("access_token"))
                       .toString();
    if (result.token.isEmpty()) {
        result.error = QStringLiteral("no access token in the reply");
        return result;
    }
    if (!isWellFormedToken(result.token)) {
        result.token.clear();
        result.error = QStringLiteral("the access token in the reply is not usable");
        return result;
    }
    result.ok = true;
    return result;
}
