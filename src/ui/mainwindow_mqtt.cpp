// MainWindow's MQTT side: Options > "MQTT…" opens the settings dialog, whose
// choice goes to the core; the bridge's failures show in the status bar.

#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "core/nudoracore.h"
#include "mqtt/mqttsettings.h"
#include "ui/mqttdialog.h"

#ifdef NUDORA_WITH_MQTT
#include "mqtt/mqttbridge.h"
#endif

// One dialog at a time, non-modal; it is deleted once closed.
void MainWindow::on_actionMqtt_triggered()
{
    if (mqttDialog) {
        mqttDialog->raise();
        mqttDialog->activateWindow();
        return;
    }
#ifdef NUDORA_WITH_MQTT
    const MqttBridge *bridge = core.mqttBridge();
    mqttDialog = new MqttDialog(bridge->settings(), bridge->hasPassword(), this);
    mqttDialog->showConnectionError(bridge->lastError());
    connect(bridge, &MqttBridge::lastErrorChanged, mqttDialog, &MqttDialog::showConnectionError);
#else
    mqttDialog = new MqttDialog(loadMqttSettings(*core.settingsStore()), false, this);
#endif
    mqttDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(mqttDialog, &MqttDialog::settingsChosen, this,
            [this](const MqttSettings &settings, const QString &password, bool passwordChanged) {
                if (!core.configureMqtt(settings, password, passwordChanged))
                    showOptionMessage(
                        QStringLiteral("The MQTT settings could not be written to settings.ini."));
            });
    mqttDialog->open();
}
