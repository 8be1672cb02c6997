#pragma once

#include "mqtt/mqttsettings.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class MqttDialog;
}

// Edits the MQTT settings: on or off, broker host and port, TLS and a CA
// file, user and password, topic prefix, Home Assistant discovery and its
// prefix. It is filled from the settings given and shows the connection's
// latest failure; OK checks the host, the port and both prefixes (while MQTT
// is on) and shows what is wrong in red beside the field, keeping the dialog
// open; valid settings go out through settingsChosen and the dialog closes.
// It keeps nothing: the receiver stores and applies the settings.
//
// The password is never shown: the field starts empty ("Unchanged" when one
// is stored) and only a password typed in is sent.
class MqttDialog : public QDialog
{
    Q_OBJECT

public:
    MqttDialog(const MqttSettings &settings, bool passwordStored, QWidget *parent = nullptr);
    ~MqttDialog() override;

public slots:
    // The connection's latest failure, shown as plain text; empty for none.
    void showConnectionError(const QString &text);

signals:
    // Emitted once, just before the dialog closes as accepted. passwordChanged
    // says whether a password was typed in (then `password` is it).
    void settingsChosen(const MqttSettings &settings, const QString &password,
                        bool passwordChanged);

private slots:
    void accept() override;
    void chooseCaFile();
    void tlsToggled(bool tls);

private:
    MqttSettings editedSettings(bool *portIsNumber) const;

    std::unique_ptr<Ui::MqttDialog> ui;
};
