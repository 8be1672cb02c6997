#pragma once

#include "slack/slackcredentials.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpServer;
class QTcpSocket;
class TokenExchange;
struct TokenExchangeOutcome;

// Signs the user in to Slack without a client secret: PKCE (RFC 7636) with a
// loopback redirect (RFC 8252).
//
// start() listens on 127.0.0.1 on a free port, makes a fresh state and code
// verifier and opens the browser at Slack's authorisation page. The first
// request to /callback ends the listening: the browser gets a short page, and
// when its state matches and it carries a code, the code goes to
// oauth.v2.access with the verifier (no client secret). Each attempt ends
// with exactly one of signedIn() or failed(), unless cancel() ends it first;
// the port is closed by then. An attempt that gets no callback within the
// wait time fails. The state, code and verifier are never logged.
class PkceSignIn : public QObject
{
    Q_OBJECT

public:
    explicit PkceSignIn(QObject *parent = nullptr);
    ~PkceSignIn() override;

    // How long to wait for the callback (5 minutes by default) and for the
    // exchange's answer; tests set shorter ones.
    void setTimeouts(int callbackWaitMs, int exchangeTimeoutMs);

    // Starts an attempt; false (and nothing started) while one runs. A port
    // that cannot be opened or a browser that cannot be started fails the
    // attempt through failed().
    bool start();
    // Ends the attempt in progress: closes the port and abandons the
    // exchange. Nothing is reported.
    void cancel();

    bool isRunning() const { return running; }
    // The port listened on while waiting for the callback; 0 otherwise.
    quint16 port() const;

signals:
    // The callback arrived and its code is being exchanged.
    void exchanging();
    void signedIn(const SlackCredentials &credentials);
    // message says what went wrong, for the user.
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
    // What each open connection has sent so far.
    QHash<QTcpSocket *, QByteArray> heads;
    QTimer callbackWait;
    QString state;
    QString verifier;
    QString redirectUri;
    bool running = false;
};
