#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Asks Slack to revoke a token (auth.revoke), so that it stops working when
// the user disconnects; for a rotating token the refresh token goes with it.
// One request, TLS verified, then finished() once; the object deletes itself
// after that. The token is never logged.
class SlackRevocation : public QObject
{
    Q_OBJECT

public:
    // Starts the request; the object is a child of `parent` until it ends.
    static SlackRevocation *start(const QString &token, QObject *parent);

signals:
    // revoked false: what went wrong, for the user (text from outside made
    // displayable).
    void finished(bool revoked, const QString &reason);

private:
    explicit SlackRevocation(QObject *parent);
    void send(const QString &token);
    void replyFinished(QNetworkReply *reply);

    QNetworkAccessManager *network = nullptr;
};
