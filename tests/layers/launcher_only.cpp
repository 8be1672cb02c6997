// Builds: the launcher may use QtCore and QtNetwork.
#include <QLocalSocket>
#include <QObject>

QObject *makeSocket()
{
    return new QLocalSocket;
}
