#pragma once

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QQueue>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

#include <functional>

class QSslSocket;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;
using FormFieldList = QList<QPair<QString, QString>>;

// A stand-in for Slack in tests: an HTTPS server (HTTP/1.1 with keep-alive)
// on 127.0.0.1 that records every request and answers each with the next
// scripted reply. Like Slack it offers HTTP/2 and HTTP/1.1 in the TLS
// handshake; a client that chooses HTTP/2 is cut off (with a warning). It counts accepted
// connections and completed TLS handshakes so that tests can tell whether a client reused its
// connection.
class FakeSlackServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray path; // with the query, as sent
        HeaderList headers;
        QByteArray body;
        int connection = 0; // which accepted connection carried it, from 1
        // Answered with HTTP 200 and "ok": true, that is: Slack took it.
        bool accepted = false;

        // The first header of that name (case-insensitive), or a null array.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };

    struct Reply {
        enum Kind {
            Respond,       // the status, headers and body below
            Drop,          // close the connection without answering
            CloseMidReply, // send the headers and part of the body, then close
            Hang,          // no answer until answerHeld(); the connection stays open
        };
        Kind kind = Respond;
        int status = 200;
        HeaderList headers;
        QByteArray body;

        static Reply json(const QByteArray &body, int status = 200);
        static Reply drop();
        static Reply closeMidReply();
        static Reply hang();
        // HTTP 429, with "Retry-After" when retryAfter is not null.
        static Reply rateLimit(const QByteArray &retryAfter = QByteArray());
        // HTTP 302 to location.
        static Reply redirect(const QByteArray &location);
        Reply &withHeader(const QByteArray &name, const QByteArray &value);
    };

    // The user's state in the workspace, as another Slack client sets it.
    struct Workspace {
        QString statusText;
        QString statusEmoji;
        qint64 statusExpiration = 0;
        QString huddleState = QStringLiteral("default_unset");
        bool dndEnabled = false;
        qint64 nextDndStart = 0;
        qint64 nextDndEnd = 0;
        bool snoozeEnabled = false;
        qint64 snoozeEnd = 0;
    };

    // Serves with the certificate and RSA key in these PEM files.
    FakeSlackServer(const QString &certificateFile, const QString &keyFile,
                    QObject *parent = nullptr);

    // Listens on 127.0.0.1 on a free port; false if that fails or the
    // certificate or key could not be read.
    bool start();
    // "localhost:<port>", the form of the configured Slack host.
    QString host() const;

    // Queues the reply for the next request.
    void enqueue(const Reply &reply);
    // The answer to a request when no reply is queued; 200 and {"ok":true}
    // unless set otherwise.
    void setDefaultReply(const Reply &reply) { defaultReply = reply; }
    // Asked first for every request: when it sets the reply and returns true,
    // that reply answers and the queue is left as it is. None unless set.
    using Responder = std::function<bool(const Request &request, Reply &reply)>;
    void setResponder(const Responder &answerer) { responder = answerer; }
    // From now on users.profile.get and dnd.info are answered from the
    // workspace, and users.profile.set changes its status as Slack does,
    // when neither the responder nor a queued reply answers first.
    void serveWorkspace(const Workspace &state);
    Workspace &workspace() { return space; }
    // Forgets the requests, the queued replies, the responder, the workspace
    // and the counts, and restores the default reply.
    void reset();
    // An outage: stops listening and closes every open connection, so that
    // clients meet a refused connection until endOutage() listens again on
    // the same port.
    void beginOutage();
    // Answers every request held by a Hang reply with the default reply, on
    // the connections that are still open.
    void answerHeld();
    bool endOutage();

    const QList<Request> &requests() const { return received; }
    // The status_text of every users.profile.set received, in order.
    QStringList statusTextsSet() const;
    int connectionCount() const { return connections; }
    int handshakeCount() const { return handshakes; }

signals:
    void requestReceived();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readFrom(QSslSocket *socket);
    static void acknowledgeAtOnce(QSslSocket *socket);
    void answer(QSslSocket *socket, const Reply &reply);
    bool answerFromWorkspace(const Request &request, Reply &reply);

    QSslCertificate certificate;
    QSslKey key;
    QQueue<Reply> replies;
    Reply defaultReply;
    Responder responder;
    Workspace space;
    bool servingWorkspace = false;
    QList<Request> received;
    QHash<QSslSocket *, QByteArray> buffers;
    QHash<QSslSocket *, int> connectionNumbers;
    quint16 port = 0;
    QList<QPointer<QSslSocket>> held;
    int connections = 0;
    int handshakes = 0;
};

Q_DECLARE_METATYPE(FakeSlackServer::Reply)

// Decodes an application/x-www-form-urlencoded body the way a standard form
// decoder does: fields split at "&", name and value at the first "=", "+"
// read as a space, then percent-decoding and UTF-8.
FormFieldList decodeForm(const QByteArray &body);

// Adds the certificate authority in this PEM file to the default SSL
// configuration of the process; false if no certificate could be read.
bool trustTestAuthority(const QString &caFile);
