#pragma once

#include "control/statuscontroller.h"
#include "slack/slackcredentials.h"
#include "slack/slacktokenstore.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>

class AwayWatcher;
class CallWatcher;
class CustomizeStatusWidget;
class SettingsStore;
class TrayIcon;

namespace Ui {
class MainWindow;
}

// The application's one window. It shows what its StatusController (a
// child) reports and sends it the user's commands: the three statuses, the
// colour picker, the brightness slider, light and Slack updates on or off; it
// opens the customisation form and the Slack dialog, and keeps the options
// and the tray icon.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The owner of the status, which later starts and the tray command too.
    StatusController &statusController() { return *controller; }
    // Shows the window (also when hidden) and brings it to the front.
    void showAndRaise();
    // Ends Nudora. Closing the window on the way out (Qt 6 closes every window
    // before it quits) closes it instead of keeping it in the tray.
    void quit();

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
    void showSlackConnection(bool connected);
    void showSlackEnabled(bool enabled);
    void showSlackPause(bool paused);
    void showSlackSync();
    void askToReconnectSlack();
    void readSlackToken();
    void slackCredentialsLoaded(const SlackCredentials &credentials,
                                SlackTokenStore::Location location);
    void storeSlackCredentials(const SlackCredentials &credentials);
    void showSlackTokenLocation(SlackTokenStore::Location location);
    void showSlackTokenStoreFailure(const QString &reason);
    void on_actionDisconnectSlack_triggered();
    // The options and the tray (mainwindow_tray.cpp).
    void on_actionKeepRunningInTray_toggled(bool checked);
    void on_actionStartAtLogin_toggled(bool checked);
    void on_actionTurnLightOffOnQuit_toggled(bool checked);
    void chooseStatusFromTray(int number);
    void turnLightOffIfChosen();
    // The automatic sources (mainwindow_presence.cpp).
    void on_actionTurnLightOffWhileLocked_toggled(bool checked);
    void showPresenceAvailability();

protected:
    // Hides the window instead when "Keep running in the tray when closed" is
    // on, the tray icon shows and Nudora is not quitting; otherwise the
    // window closes as always.
    void closeEvent(QCloseEvent *event) override;

private:
    void connectController();
    void setUpOptionsAndTray();
    void reloadStatuses();
    void connectSlack(SlackCredentials credentials);
    void setUpPresence();
    void showCallStatusNames();
    void chooseCallStatus(int number);
    // Starts or stops the watchers of calls and of the screen lock; a watcher
    // stopped leaves the controller as if nothing happened.
    void watchCalls(bool on);
    void watchScreenLock(bool on);
    // What decides the status beside the user, for the window and the tray:
    // "away", "in a call" or nothing.
    QString reasonText() const;
    // The message line of the options (start at login), apart from the
    // light's.
    void showOptionMessage(const QString &text);

    // Owned members end in reverse order of declaration, after the body of
    // ~MainWindow and before the child widgets and the controller.
    std::unique_ptr<Ui::MainWindow> ui;
    QPointer<CustomizeStatusWidget> customizeStatusWidget;
    // Shared with each customisation form, which may outlive the window.
    std::shared_ptr<SettingsStore> settings;
    // Children of the window.
    StatusController *controller = nullptr;
    SlackTokenStore *tokenStore = nullptr;
    // Children, each while its option is on.
    QPointer<AwayWatcher> awayWatcher;
    CallWatcher *callWatcher = nullptr;
    // Only where the desktop offers a tray.
    std::unique_ptr<TrayIcon> trayIcon;
    bool trayNoticeShown = false;
    bool quitting = false;
};
