#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>

// A browser's side of one request to a local port: connects, sends the bytes
// given (nothing when they are empty, an idle connection) and keeps what
// comes back until the other side closes. Driven by the event loop: wait with
// QTRY_VERIFY(client.isClosed()).
class LoopbackClient : public QObject
{
    Q_OBJECT

public:
    LoopbackClient(quint16 port, const QByteArray &request,
                   const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));

    // "GET <target> HTTP/1.1" with a Host line and the blank line after it.
    static QByteArray get(const QByteArray &target, quint16 port);

    bool isConnected() const { return connected; }
    // The other side closed the connection, or it could not be made.
    bool isClosed() const { return closed; }
    QAbstractSocket::SocketError error() const { return socket.error(); }
    QByteArray answer() const { return received; }
    // The status code of the answer's status line; 0 without one.
    int status() const;

private:
    QTcpSocket socket;
    QByteArray received;
    bool connected = false;
    bool closed = false;
};
