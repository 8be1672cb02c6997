#pragma once

#include "instance/instancemessage.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

// The running instance's end of the channel: a local server that only this
// user can reach. Each connection carries one request frame; the handler's
// reply is written back and the connection closed. A connection that sends
// anything malformed is dropped without a reply, and nothing else happens.
class InstanceServer : public QObject
{
    Q_OBJECT

public:
    using RequestHandler = std::function<InstanceReply(const InstanceRequest &)>;

    // The handler runs on this thread, once per well-formed request.
    explicit InstanceServer(RequestHandler handler, QObject *parent = nullptr);
    ~InstanceServer() override;

    // Listens under `name`. The caller holds the instance lock, so a socket
    // left behind by an instance that ended abruptly is removed first. Returns
    // false when listening fails (see errorString()).
    bool listen(const QString &name);
    QString errorString() const;
    // Stops accepting connections; connections already open are served.
    void close();

private slots:
    void acceptConnections();

private:
    void readRequest(QLocalSocket *socket, QByteArray *received);

    RequestHandler handler;
    std::unique_ptr<QLocalServer> server;
};
