// Yardstick: the least a later start can do, a bare QCoreApplication that
// connects to the running instance's local socket and exits.
//   nudora_bench_localclient SOCKET

#include <QCoreApplication>
#include <QLocalSocket>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(argv[1]));
    return socket.waitForConnected(10000) ? 0 : 1;
}
