#include "fakeslackauthorization.h"

#include <QCryptographicHash>
#include <QUrl>

FakeSlackAuthorization::FakeSlackAuthorization(FakeSlackServer &slackServer)
    : server(slackServer)
{
    server.setResponder([this](const FakeSlackServer::Request &request,
                               FakeSlackServer::Reply &reply) { return respond(request, reply); });
}

FakeSlackAuthorization::~FakeSlackAuthorization()
{
    server.setResponder(nullptr);
}

bool FakeSlackAuthorization::respond(const FakeSlackServer::Request &request,
                                     FakeSlackServer::Reply &reply)
{
    if (request.method == "POST" && request.path == "/api/oauth.v2.access") {
        reply = exchange(request);
        return true;
    }
    if (request.method != "GET" || !request.path.startsWith("/oauth/v2/authorize?"))
        return false;

    authorization = QUrlQuery(QString::fromLatin1(request.path.mid(request.path.indexOf('?') + 1)));
    issuedCode = QStringLiteral("pkce-code-%1").arg(++codesIssued);
    const QString state = authorization.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    QUrlQuery back;
    switch (answer) {
    case Answer::Code:
        back.addQueryItem(QStringLiteral("code"), issuedCode);
        back.addQueryItem(QStringLiteral("state"), state);
        break;
    case Answer::OtherState:
        back.addQueryItem(QStringLiteral("code"), issuedCode);
        back.addQueryItem(QStringLiteral("state"), QStringLiteral("state-of-another-sign-in"));
        break;
    case Answer::Denied:
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        back.addQueryItem(QStringLiteral("state"), state);
        break;
    }
    QUrl target(authorization.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    target.setQuery(back);
    reply = FakeSlackServer::Reply::redirect(target.toEncoded());
    return true;
}

FakeSlackServer::Reply FakeSlackAuthorization::exchange(const FakeSlackServer::Request &request)
{
    ++exchanges;
    const FormFieldList fields = decodeForm(request.body);
    QHash<QString, QString> values;
    for (const auto &field : fields)
        values.insert(field.first, field.second);
    const auto refuse = [this](const QString &error) {
        lastRefusal = error;
        return FakeSlackServer::Reply::json(R"({"ok":false,"error":")" + error.toUtf8() + "\"}");
    };
    if (!refuseExchangeWith.isEmpty())
        return refuse(refuseExchangeWith);
    if (values.contains(QStringLiteral("client_secret")))
        return refuse(QStringLiteral("invalid_client"));
    const QString verifier = values.value(QStringLiteral("code_verifier"));
    const QString challenge = QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (issuedCode.isEmpty() || values.value(QStringLiteral("code")) != issuedCode)
        return refuse(QStringLiteral("invalid_code"));
    issuedCode.clear(); // a code is used once
    if (authorization.queryItemValue(QStringLiteral("code_challenge_method")) !=
            QLatin1String("S256") ||
        verifier.size() < 43 ||
        challenge != authorization.queryItemValue(QStringLiteral("code_challenge")))
        return refuse(QStringLiteral("invalid_code_verifier"));
    if (values.value(QStringLiteral("client_id")) !=
            authorization.queryItemValue(QStringLiteral("client_id")) ||
        values.value(QStringLiteral("redirect_uri")) !=
            authorization.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded) ||
        values.value(QStringLiteral("grant_type")) != QLatin1String("authorization_code"))
        return refuse(QStringLiteral("bad_redirect_uri"));
    ++tokensGiven;
    return FakeSlackServer::Reply::json(
        R"({"ok":true,"authed_user":{"id":"U1","access_token":")" + token.toUtf8() +
        R"(","refresh_token":")" + refreshToken.toUtf8() + R"(","expires_in":)" +
        QByteArray::number(expiresIn) + R"(,"token_type":"user"}})");
}
