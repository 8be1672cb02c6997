/*
 * Records one TCP exchange through socket signals, which the constructor connects before it starts
 * the connection; get() builds a request to pass in and status() reads the answer.
 */
#include "loopbackclient.h"

#include <QList>

LoopbackClient::LoopbackClient(quint16 port, const QByteArray &request, const QHostAddress &address)
{
    connect(&socket, &QTcpSocket::connected, this, [this, request] {
        connected = true;
        if (!request.isEmpty())
            socket.write(request);
    });
    connect(&socket, &QTcpSocket::readyRead, this, [this] { received += socket.readAll(); });
    connect(&socket, &QTcpSocket::disconnected, this, [this] {
        received += socket.readAll();
        closed = true;
    });
    // A refused connection emits no disconnected signal, so closed is set here.
    connect(&socket, &QTcpSocket::errorOccurred, this, [this] {
        if (socket.state() == QAbstractSocket::UnconnectedState)
            closed = true;
    });
    socket.connectToHost(address, port);
}

QByteArray LoopbackClient::get(const QByteArray &target, quint16 port)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nUser-Agent: nudora-test\r\n\r\n";
}

int LoopbackClient::status() const
{
    // "HTTP/1.1 404 Not Found" splits into four parts and gives 404.
    const QList<QByteArray> parts = received.left(received.indexOf('\r')).split(' ');
    return parts.size() >= 2 && parts[0].startsWith("HTTP/1.") ? parts[1].toInt() : 0;
}
