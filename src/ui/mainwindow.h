#pragma once

#include "control/statuscontroller.h"
#include "settings/appoptions.h"
#include "slack/slackaccount.h"
#include "slack/slackcredentials.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>

class CustomizeStatusWidget;
class MqttDialog;
class NudoraCore;
class TrayIcon;

namespace Ui {
class MainWindow;
}

// The application's one window. It shows what the core's StatusController
// reports and sends it the user's commands: the three statuses, the colour
// picker, the brightness slider, light and Slack updates on or off; it opens
// the customisation form and the Slack dialog, shows the core's options in
// its Options menu (shared with the tray's) and keeps the tray icon.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // core must outlive the window.
    explicit MainWindow(NudoraCore &core, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The owner of the status (the core's).
    StatusController &statusController() { return controller; }
    // Shows the window (also when hidden) and brings it to the front.
    void showAndRaise();
    // The window at start: shown, unless `inTray` (--in-tray, the start at
    // login) and canHideInTray(); then only the tray icon shows, and its
    // "Show Nudora" brings the window.
    void showAtStart(bool inTray);
    // Ends Nudora. Closing the window on the way out (Qt 6 closes every window
    // before it quits) closes it instead of keeping it in the tray.
    void quit();
    // Whether the window may stay hidden in the tray: a tray shows and the
    // user keeps Nudora running there.
    bool canHideInTray() const;

private slots:
    void on_colorPickerButton_clicked();
    void on_statusButton1_clicked();
    void on_statusButton2_clicked();
    void on_statusButton3_clicked();
    void on_brightnessSlider_valueChanged(int value);
    void on_connectToSlackButton_clicked();
    void on_updateLightCheckBox_toggled(bool checked);
    void on_updateSlackCheckBox_toggled(bool checked);
    void on_actionCustomize_Statuses_triggered();
    void on_actionReconfigure_Slack_triggered();
    void closeStatusWidget(bool isSaved);
    void showShown();
    void showBrightness(int position);
    void showLightState(StatusController::LightState state);
    void showSlackConnection();
    void showSlackEnabled(bool enabled);
    void showSlackPause(bool paused);
    void showSlackSync();
    void askToReconnectSlack();
    void showSlackTokenLocation();
    void on_actionDisconnectSlack_triggered();
    // Options > "MQTT…" (mainwindow_mqtt.cpp).
    void on_actionMqtt_triggered();
    // The options and the tray (mainwindow_tray.cpp).
    void on_actionKeepRunningInTray_toggled(bool checked);
    void on_actionStartAtLogin_toggled(bool checked);
    void on_actionTurnLightOffOnQuit_toggled(bool checked);
    void chooseStatusFromTray(int number);
    // The automatic sources (mainwindow_presence.cpp).
    void on_actionTurnLightOffWhileLocked_toggled(bool checked);
    void showPresenceAvailability();
    // Following Slack (mainwindow_follow.cpp).
    void on_actionFollowSlack_toggled(bool checked);
    void showSlackFollowing();

protected:
    // Hides the window instead when "Keep running in the tray when closed" is
    // on, the tray icon shows and Nudora is not quitting; otherwise the
    // window closes as always.
    void closeEvent(QCloseEvent *event) override;

private:
    void connectController();
    void setUpOptionsAndTray();
    void showStatusNames();
    void setUpPresence();
    void showOption(AppOption option, bool on);
    void showChoice(AppChoice choice, int number);
    // The submenu of a choice: "Change nothing", then the three statuses.
    std::array<QAction *, 4> choiceActions(AppChoice choice) const;
    void setUpSlackFollowing();
    // Why Slack's state cannot be read; empty when it can.
    QString slackFollowText() const;
    void showCallStatusNames();
    // What decides the status beside the user, for the window and the tray:
    // "away", "in a call", "from MQTT", "from Slack" or nothing.
    QString reasonText() const;
    // The message line of the options and of the Slack account, apart from
    // the light's.
    void showOptionMessage(const QString &text);

    // Owned members end in reverse order of declaration, after the body of
    // ~MainWindow and before the child widgets.
    std::unique_ptr<Ui::MainWindow> ui;
    NudoraCore &core;
    StatusController &controller;
    QPointer<CustomizeStatusWidget> customizeStatusWidget;
    QPointer<MqttDialog> mqttDialog;
    // Only where the desktop offers a tray.
    std::unique_ptr<TrayIcon> trayIcon;
    bool trayNoticeShown = false;
    bool quitting = false;
};
