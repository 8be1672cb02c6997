// Builds: the core may use QtCore, QtGui and QtNetwork.
#include <QNetworkRequest>
#include <QObject>

QObject *makeObject()
{
    return new QObject;
}
