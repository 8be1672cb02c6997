/*
 * Runs a browser sign-in as a chain of event-loop callbacks. start opens the port and the page,
 * acceptConnections and readFrom collect request heads, a matching callback closes the port and
 * hands its code to the exchange, and exchangeFinished reports the outcome. The state ties the
 * callback to the attempt; the verifier and redirectUri made in start are needed again for the
 * exchange. Failures end in fail, which stops both stages before it emits.
 */
#include "slack/pkcesignin.h"

#include "config/appconfig.h"
#include "slack/loopbackrequest.h"
#include "slack/pkce.h"
#include "slack/slackapi.h"
#include "slack/slacklog.h"
#include "slack/tokenexchange.h"
#include "text/untrustedtext.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using namespace std::chrono_literals;

namespace {

constexpr int stateLength = 32;
// Must stay within the 43 to 128 characters PKCE allows for a verifier.
constexpr int verifierLength = 64;
// A request head longer than this is not a browser's callback.
constexpr int maximumHeadBytes = 16 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    default:
        return "Not Found";
    }
}

// error comes from the callback: cut and stripped of control characters.
QString deniedText(const QString &error)
{
    if (error == QLatin1String("access_denied"))
        return QStringLiteral("Slack access was not allowed (access_denied). Nothing was stored.");
    return QStringLiteral("Slack did not sign you in (%1). Nothing was stored.")
        .arg(displayableText(error, 100));
}

} // namespace

PkceSignIn::PkceSignIn(QObject *parent)
    : QObject(parent)
    , exchange(new TokenExchange(this))
{
    callbackWait.setSingleShot(true);
    callbackWait.setInterval(5min);
    connect(&callbackWait, &QTimer::timeout, this, &PkceSignIn::callbackWaitExpired);
    connect(exchange, &TokenExchange::finished, this, &PkceSignIn::exchangeFinished);
}

PkceSignIn::~PkceSignIn() = default;

void PkceSignIn::setTimeouts(std::chrono::milliseconds callbackWaitTime,
                             std::chrono::milliseconds exchangeTimeout)
{
    callbackWait.setInterval(callbackWaitTime);
    exchange->setTimeout(exchangeTimeout);
}

quint16 PkceSignIn::port() const
{
    // server is null outside the listening stage, so the port reads as 0 during the exchange as
    // well.
    return server && server->isListening() ? server->serverPort() : 0;
}

bool PkceSignIn::start()
{
    if (running)
        return false;
    // Set before the first step that can fail, because fail() resets it.
    running = true;
    refusalLogged = false;
    state = randomUnreservedText(stateLength);
    verifier = randomUnreservedText(verifierLength);

    server = new QTcpServer(this);
    connect(server, &QTcpServer::newConnection, this, &PkceSignIn::acceptConnections);
    // 127.0.0.1 only: nothing on another interface (nor another loopback
    // address) can reach the port.
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        qCWarning(lcSlack).noquote()
            << "The sign-in could not listen on the loopback interface:" << server->errorString();
        fail(QStringLiteral("Nudora could not open a local port for Slack's answer (%1).")
                 .arg(server->errorString()));
        // Still true, since the attempt did begin; failed() has already been emitted by the time
        // start returns.
        return true;
    }
    // Listening on port 0 lets the system pick the port, so the address is known only now. It is
    // kept because the exchange must send the same redirect address as the authorisation page got.
    redirectUri = QStringLiteral("http://127.0.0.1:%1/callback").arg(server->serverPort());
    callbackWait.start();
    const AppConfig &config = AppConfig::current();
    // Stored before the browser is tried, so that a slot on browserNotOpened() can read
    // authorizationPage().
    page = pkceAuthorizationUrl(config.slackHost, config.slackClientId, redirectUri, state,
                                pkceChallenge(verifier));
    if (!QDesktopServices::openUrl(page)) {
        qCWarning(lcSlack) << "The browser could not be opened at Slack's authorisation page; "
                              "still waiting for the user to open it";
        emit browserNotOpened();
    }
    return true;
}

void PkceSignIn::cancel()
{
    stopListening();
    exchange->abandon();
    running = false;
    verifier.clear();
}

void PkceSignIn::acceptConnections()
{
    // server is tested on each round because readFrom, called at the end of the loop, may handle
    // the callback and set it to null through stopListening.
    while (server && server->hasPendingConnections()) {
        QTcpSocket *socket = server->nextPendingConnection();
        if (openConnections >= maxOpenConnections) {
            if (!refusalLogged) {
                qCWarning(lcSlack) << "The sign-in's local port closes connections beyond"
                                   << maxOpenConnections << "at once";
                refusalLogged = true;
            }
            // A refused socket is not counted in openConnections and never enters heads.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++openConnections;
        // Outlives the server, which closes before the answer is written.
        socket->setParent(this);
        heads.insert(socket, QByteArray());
        // Counted down when the socket is destroyed, not when it is answered, so connections still
        // sending their answer take up a place.
        connect(socket, &QObject::destroyed, this, [this] { --openConnections; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            heads.remove(socket);
            socket->deleteLater();
        });
        // A connection that does not send its request in time (or does not
        // take its answer) is closed: idle ones would hold the port.
        auto *deadline = new QTimer(socket);
        // Started once and not restarted by incoming data, so a sender that trickles bytes gains
        // no time.
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this, socket] {
            heads.remove(socket);
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(requestTimeout);
        // Data that came in before readyRead was connected may not be announced again.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

// Waits for a whole request head, then answers it. Only a request to
// /callback with this attempt's state ends the listening; anything else is
// answered with an error page and the port stays open for the callback.
void PkceSignIn::readFrom(QTcpSocket *socket)
{
    if (!heads.contains(socket))
        return; // answered already
    // A reference into the hash, not to be used after heads.remove below.
    QByteArray &head = heads[socket];
    head += socket->readAll();
    const int headEnd = head.indexOf("\r\n\r\n");
    // An unfinished head waits for more data up to the limit; beyond it, the code goes on and
    // answers 400.
    if (headEnd < 0 && head.size() <= maximumHeadBytes)
        return;
    const LoopbackRequest request = parseLoopbackRequest(head.left(maximumHeadBytes));
    // From here the socket counts as answered: later data is ignored, and stopListening does not
    // abort it before its answer is out.
    heads.remove(socket);

    if (!request.valid || headEnd < 0) {
        qCWarning(lcSlack) << "The sign-in's local port got a request that is not a callback";
        answerBrowser(socket, 400, QStringLiteral("This is not a request Nudora understands."));
        return;
    }
    if (request.path != "/callback") {
        answerBrowser(socket, 404, QStringLiteral("Nothing here."));
        return;
    }
    // Tested before error and code, so that a refusal by Slack also counts only with this
    // attempt's state.
    if (request.state != state) {
        qCWarning(lcSlack) << "The sign-in callback carried no state or one of another sign-in; "
                              "refused, still waiting";
        answerBrowser(socket, 400,
                      QStringLiteral("This answer does not belong to Nudora's sign-in, which "
                                     "refused it. You can close this tab."));
        return;
    }

    // Also stops callbackWait, which could otherwise expire and fail the attempt during the
    // exchange.
    stopListening();
    // An error wins even when a code comes with it.
    if (!request.error.isEmpty() || request.code.isEmpty()) {
        const QString error = request.error.isEmpty() ? QStringLiteral("no code") : request.error;
        qCWarning(lcSlack).noquote()
            << "Slack's sign-in ended without a code:" << loggableText(error);
        // The text is shortened first and escaped afterwards, so the cut cannot split an HTML
        // entity.
        answerBrowser(socket, 200,
                      QStringLiteral("Slack did not sign you in (%1). You can close this tab and "
                                     "return to Nudora.")
                          .arg(displayableText(error, 100).toHtmlEscaped()));
        fail(deniedText(error));
        return;
    }
    answerBrowser(socket, 200, QStringLiteral("You can close this tab and return to Nudora."));
    emit exchanging();
    const AppConfig &config = AppConfig::current();
    exchange->start(pkceExchangeFields(config.slackClientId, request.code, verifier, redirectUri));
}

// text is HTML already (escaped where it holds outside text).
void PkceSignIn::answerBrowser(QTcpSocket *socket, int status, const QString &text)
{
    const QByteArray body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Nudora"
                            "</title></head><body><p>" +
                            text.toUtf8() + "</p></body></html>\n";
    // Content-Length counts the bytes of the UTF-8 body, not characters.
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                       "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                       QByteArray::number(body.size()) +
                       "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
    socket->write(reply);
    // Unlike abort(), this lets the pending answer be written before the connection closes.
    socket->disconnectFromHost();
}

// Closes the port; connections still open and not answered get no answer.
void PkceSignIn::stopListening()
{
    callbackWait.stop();
    page.clear();
    if (server) {
        server->close();
        // Deleted later because this can run inside a slot called by the server's own
        // newConnection signal.
        server->deleteLater();
        server = nullptr;
    }
    // The keys are copied and heads is emptied first, because abort() can emit disconnected, whose
    // handler changes heads.
    const QList<QTcpSocket *> waiting = heads.keys();
    heads.clear();
    for (QTcpSocket *socket : waiting) {
        socket->abort();
        socket->deleteLater();
    }
}

void PkceSignIn::callbackWaitExpired()
{
    qCWarning(lcSlack) << "The sign-in got no answer from the browser in time";
    fail(QStringLiteral("Slack's answer did not arrive in time. Please try again."));
}

void PkceSignIn::exchangeFinished(const TokenExchangeOutcome &outcome)
{
    if (outcome.kind != TokenExchangeOutcome::Obtained) {
        fail(tokenExchangeFailureText(outcome) + QStringLiteral(" Nothing was stored."));
        return;
    }
    // Reset before the signal, so that a slot may call start() again at once; fail() keeps the
    // same order.
    running = false;
    verifier.clear();
    emit signedIn(outcome.credentials);
}

void PkceSignIn::fail(const QString &message)
{
    stopListening();
    exchange->abandon();
    running = false;
    verifier.clear();
    emit failed(message);
}
