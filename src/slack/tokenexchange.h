#pragma once

#include "slack/slackapi.h"
#include "slack/slackcredentials.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

// How a post to oauth.v2.access ended.
struct TokenExchangeOutcome {
    enum Kind {
        Obtained,      // credentials holds the token
        Refused,       // Slack answered without a token; error is Slack's code (may be empty)
        NetworkFailed, // no answer; error is Qt's message (e.g. host not found)
        TimedOut,      // no answer in time
    };
    Kind kind = NetworkFailed;
    SlackCredentials credentials;
    QString error;
};

Q_DECLARE_METATYPE(TokenExchangeOutcome)

// A sentence for the user that says why the exchange gave no token; empty for
// Obtained. Text from outside (Slack's error, Qt's network message) is cut and
// stripped of control characters; show it as plain text.
QString tokenExchangeFailureText(const TokenExchangeOutcome &outcome);

// What went wrong, in a few words after "Error: ": Slack's error code as it
// came (e.g. "invalid_code"), what the reply lacked ("no access token in the
// reply"), or "could not reach Slack: " and Qt's message; never empty but for
// Obtained. Outside text as in tokenExchangeFailureText().
QString tokenExchangeErrorText(const TokenExchangeOutcome &outcome);

// Posts one form to oauth.v2.access on the configured Slack host and reports
// the outcome with finished(). One exchange at a time: start() abandons the
// one in flight, whose outcome is then never reported. TLS is verified by
// Qt's defaults; neither the fields nor the token are logged.
class TokenExchange : public QObject
{
    Q_OBJECT

public:
    explicit TokenExchange(QObject *parent = nullptr);
    ~TokenExchange() override;

    // An exchange with no answer in this time ends as TimedOut.
    void setTimeout(std::chrono::milliseconds limit) { timeout = limit; }
    void start(const FormFields &fields);
    // Abandons the exchange in flight, if any; nothing is reported.
    void abandon();
    bool isRunning() const { return !inFlight.isNull(); }

signals:
    void finished(const TokenExchangeOutcome &outcome);

private slots:
    void replyFinished(QNetworkReply *reply);

private:
    std::chrono::milliseconds timeout{15000};
    // Created with the first exchange; a child.
    QNetworkAccessManager *network = nullptr;
    QPointer<QNetworkReply> inFlight;
};
