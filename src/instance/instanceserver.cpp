#include "instance/instanceserver.h"

#include "instance/instancelog.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

#include <utility>

Q_LOGGING_CATEGORY(lcInstance, "nudora.instance")

InstanceServer::InstanceServer(RequestHandler requestHandler, QObject *parent)
    : QObject(parent)
    , handler(std::move(requestHandler))
    , server(std::make_unique<QLocalServer>())
{
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server.get(), &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

InstanceServer::~InstanceServer()
{
    // The connections, children of the server, go with it: none of them
    // may make it listen again.
    listenName.clear();
    server.reset();
}

bool InstanceServer::listen(const QString &name)
{
    QLocalServer::removeServer(name);
    if (!server->listen(name))
        return false;
    listenName = name;
    return true;
}

QString InstanceServer::errorString() const
{
    return server->errorString();
}

void InstanceServer::close()
{
    listenName.clear();
    server->close();
}

bool InstanceServer::stoppedListening() const
{
#ifdef Q_OS_UNIX
    // Qt removes the socket when it closes the server, and says nothing else
    // (the server still counts as listening). A socket that somebody else
    // removed leaves the server as unreachable.
    return !QFileInfo::exists(server->fullServerName());
#else
    return false;
#endif
}

void InstanceServer::keepListening()
{
    if (listenName.isEmpty() || !stoppedListening())
        return;
    const QString reason = server->errorString();
    // Forgets the closed server's name, so that it can listen again.
    server->close();
    QLocalServer::removeServer(listenName);
    if (server->listen(listenName)) {
        qCWarning(lcInstance).noquote()
            << QStringLiteral("The instance server had stopped listening (%1); it listens again.")
                   .arg(reason);
        return;
    }
    qCWarning(lcInstance).noquote()
        << QStringLiteral("The instance server has stopped listening (%1), and later starts "
                          "cannot reach this Nudora: %2")
               .arg(reason, server->errorString());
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
        connect(socket, &QObject::destroyed, this, &InstanceServer::keepListening);
        // A connection that sends nothing holds a file descriptor for ever.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        idle->start(idleTimeout);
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
