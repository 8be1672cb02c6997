#pragma once

#include "instance/instancemessage.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// The running instance's end of the channel: a local server that only this
// user can reach. Each connection carries one request frame; the handler's
// reply is written back and the connection closed. A connection that sends
// anything malformed, or not a whole request within idleTimeout
// of connecting, is dropped without a reply, and nothing else happens.
//
// Qt closes a server whose accept fails (out of file descriptors) and removes
// its socket without telling anyone. The server checks whether its socket is
// still there whenever a connection ends, which is when descriptors come
// free, and listens again (logged, category nudora.instance, at warning
// level); when that fails it logs why and tries again at the next
// connection's end. (Unix; Windows pipes are not closed that way.)
class InstanceServer : public QObject
{
    Q_OBJECT

public:
    using RequestHandler = std::function<InstanceReply(const InstanceRequest &)>;

    // How long a connection may take to send its request.
    static constexpr std::chrono::milliseconds idleTimeout{5000};

    // The handler runs on this thread, once per well-formed request.
    explicit InstanceServer(RequestHandler handler, QObject *parent = nullptr);
    ~InstanceServer() override;

    // Listens under `name`. The caller holds the instance lock, so a socket
    // left behind by an instance that ended abruptly is removed first. Returns
    // false when listening fails (see errorString()).
    bool listen(const QString &name);
    QString errorString() const;
    // Stops accepting connections for good; connections already open are
    // served.
    void close();

private slots:
    void acceptConnections();

private:
    void readRequest(QLocalSocket *socket, QByteArray *received);
    // Whether the server cannot be reached under its name any more.
    bool stoppedListening() const;
    // Listens again when Qt has closed the server behind our back.
    void keepListening();

    RequestHandler handler;
    std::unique_ptr<QLocalServer> server;
    // The name listened under; empty when not meant to listen.
    QString listenName;
};
