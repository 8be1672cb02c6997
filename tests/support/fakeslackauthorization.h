#pragma once

#include "fakeslackserver.h"

#include <QString>
#include <QUrlQuery>

// Slack's side of a PKCE sign-in, played on a FakeSlackServer while this
// lives: the authorisation page (GET /oauth/v2/authorize) redirects the
// browser to the redirect_uri with a fresh code and the state, or with what
// the test asks for; oauth.v2.access gives the token for that code only when
// the verifier's S256 challenge, the client_id, the redirect_uri and the
// grant_type match, and refuses any request with a client_secret field.
// Other requests get the server's usual replies.
class FakeSlackAuthorization
{
public:
    enum class Answer {
        Code,       // ?code=...&state=<the state>
        OtherState, // ?code=...&state=<another state>
        Denied,     // ?error=access_denied&state=<the state>
    };

    explicit FakeSlackAuthorization(FakeSlackServer &server);
    ~FakeSlackAuthorization();

    Answer answer = Answer::Code;
    // What a successful exchange gives.
    QString token = QStringLiteral("xoxe.xoxp-1-pkce-access-token");
    QString refreshToken = QStringLiteral("xoxe-1-pkce-refresh-token");
    int expiresIn = 43200;
    // Refuses every exchange with this error code when not empty.
    QString refuseExchangeWith;

    // The query of the last authorisation page asked for.
    QUrlQuery authorization;
    // The oauth.v2.access requests, and those that got a token.
    int exchanges = 0;
    int tokensGiven = 0;
    // Slack's error code of the last refused exchange.
    QString lastRefusal;

private:
    bool respond(const FakeSlackServer::Request &request, FakeSlackServer::Reply &reply);
    FakeSlackServer::Reply exchange(const FakeSlackServer::Request &request);

    FakeSlackServer &server;
    QString issuedCode;
    int codesIssued = 0;
};
