// Connects an MQTT bridge (on the hidapi fake's light) to the broker given on
// the command line and waits to be killed: its last will must say "offline".
// Arguments: port, user, password, topic prefix. Prints "connected" once the
// broker accepted it, and "error: " and the text of each failure it reports.

#include "control/statuscontroller.h"
#include "mqtt/mqttbridge.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5)
        return 2;
    StatusController controller(defaultStatuses);
    controller.chooseStatus(1);
    MqttBridge bridge(controller);
    QObject::connect(&bridge, &MqttBridge::connectionStateChanged, &app,
                     [](MqttConnection::State state) {
                         if (state == MqttConnection::State::Connected) {
                             std::printf("connected\n");
                             std::fflush(stdout);
                         }
                     });
    QObject::connect(&bridge, &MqttBridge::errorOccurred, &app, [](const QString &text) {
        std::printf("error: %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    MqttSettings settings;
    settings.enabled = true;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = arguments.at(1).toInt();
    settings.user = arguments.at(2);
    settings.topicPrefix = arguments.at(4);
    settings.discovery = false;
    bridge.configure(settings, arguments.at(3));
    return app.exec();
}
