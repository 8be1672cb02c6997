#pragma once

#include "slack/slackcredentials.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QTcpServer;
class QTcpSocket;
class TokenExchange;
struct TokenExchangeOutcome;

// Signs the user in to Slack without a client secret: PKCE (RFC 7636) with a
// loopback redirect (RFC 8252).
//
// start() listens on 127.0.0.1 (only) on a free port, makes a fresh state and
// code verifier and opens the browser at Slack's authorisation page, which
// authorizationPage() gives for the user to open by hand when the browser
// does not. Every request to the port gets a short page. Only a request to
// /callback that carries this attempt's state ends the listening: with a
// code, the code goes to oauth.v2.access with the verifier (no client
// secret); without one (Slack's error), the attempt fails. Any other request,
// a callback with another state or none among them, gets an error page and
// the port keeps waiting.
//
// At most maxOpenConnections are open at once (more are closed at once), and
// a connection that has not sent a whole request head within the request
// time-out is closed, so that idle connections cannot hold the port.
//
// Each attempt ends with exactly one of signedIn() or failed(), unless
// cancel() ends it first; the port is closed by then. An attempt that gets no
// callback within the wait time fails. The state, code and verifier are never
// logged; text from the callback or from Slack is logged escaped.
class PkceSignIn : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxOpenConnections = 8;

    explicit PkceSignIn(QObject *parent = nullptr);
    ~PkceSignIn() override;

    // How long to wait for the callback (5 minutes by default) and for the
    // exchange's answer; tests set shorter ones.
    void setTimeouts(std::chrono::milliseconds callbackWaitTime,
                     std::chrono::milliseconds exchangeTimeout);
    // How long a connection may take to send its request head (5 s).
    void setRequestTimeout(std::chrono::milliseconds limit) { requestTimeout = limit; }

    // Starts an attempt; false (and nothing started) while one runs. A port
    // that cannot be opened fails the attempt through failed(); a browser
    // that cannot be started is reported by browserNotOpened() and the
    // attempt keeps waiting.
    bool start();
    // Ends the attempt in progress: closes the port and abandons the
    // exchange. Nothing is reported.
    void cancel();

    bool isRunning() const { return running; }
    // The port listened on while waiting for the callback; 0 otherwise.
    quint16 port() const;
    // Slack's authorisation page of the attempt listening; empty otherwise.
    QUrl authorizationPage() const { return page; }

signals:
    // The browser could not be opened at authorizationPage(); still waiting.
    void browserNotOpened();
    // The callback arrived and its code is being exchanged.
    void exchanging();
    void signedIn(const SlackCredentials &credentials);
    // message says what went wrong, for the user (plain text).
    void failed(const QString &message);

private slots:
    void acceptConnections();
    void callbackWaitExpired();
    void exchangeFinished(const TokenExchangeOutcome &outcome);

private:
    void readFrom(QTcpSocket *socket);
    void answerBrowser(QTcpSocket *socket, int status, const QString &text);
    void stopListening();
    void fail(const QString &message);

    QTcpServer *server = nullptr;
    TokenExchange *exchange = nullptr;
    // The connections open on the port that have not been answered yet, with
    // what each has sent so far.
    QHash<QTcpSocket *, QByteArray> heads;
    // All connections still open, answered ones included.
    int openConnections = 0;
    // Whether this attempt has logged a refused connection.
    bool refusalLogged = false;
    std::chrono::milliseconds requestTimeout{5000};
    QTimer callbackWait;
    QString state;
    QString verifier;
    QString redirectUri;
    QUrl page;
    bool running = false;
};
