#include "instance/instanceserver.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <utility>

InstanceServer::InstanceServer(RequestHandler requestHandler, QObject *parent)
    : QObject(parent)
    , handler(std::move(requestHandler))
    , server(std::make_unique<QLocalServer>())
{
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server.get(), &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString &name)
{
    QLocalServer::removeServer(name);
    return server->listen(name);
}

QString InstanceServer::errorString() const
{
    return server->errorString();
}

void InstanceServer::close()
{
    server->close();
}

void InstanceServer::acceptConnections()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        // The socket is a child of the server; the bytes received so far live
        // with the connections that read them.
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, received] { readRequest(socket, received.get()); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes may have arrived together with the connection.
        if (socket->bytesAvailable() > 0)
            readRequest(socket, received.get());
    }
}

void InstanceServer::readRequest(QLocalSocket *socket, QByteArray *received)
{
    received->append(socket->readAll());
    QByteArray payload;
    const InstanceMessage::FrameState state = InstanceMessage::readFrame(*received, &payload);
    if (state == InstanceMessage::FrameState::Incomplete)
        return;
    const std::optional<InstanceRequest> request = state == InstanceMessage::FrameState::Complete
                                                       ? InstanceMessage::decodeRequest(payload)
                                                       : std::nullopt;
    // One request per connection: whatever comes after it is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    if (!request) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    const InstanceReply reply = handler(*request);
    socket->write(InstanceMessage::frame(InstanceMessage::encodeReply(reply)));
    socket->flush();
    // Closes once the reply is written; `disconnected` then releases it.
    socket->disconnectFromServer();
}
