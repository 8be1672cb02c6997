#pragma once

#include "slack/slackcredentials.h"
#include "status/status.h"

#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>

class CustomizeStatusWidget;
class LightDevice;
class SettingsStore;
class SlackDialog;
class SlackStatusPublisher;
class TrayIcon;

namespace Ui {
class MainWindow;
}

// The application's one window: switches between the three statuses, paints
// the preview and the light, dims the colour with the brightness slider and
// mirrors the status into Slack.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // For later starts of the program and the tray; each acts as the window's
    // own control does.
    // Clicks the button of status `number` (1 to 3). False, and nothing done,
    // while the status buttons are paused (Slack's rate limit).
    bool clickStatusButton(int number);
    // Applies a valid colour as if it had been picked in the colour dialog.
    void applyPickedColor(const QColor &color);
    // Shows the window (also when hidden) and brings it to the front.
    void showAndRaise();
    // Ends Nudora. Closing the window on the way out (Qt 6 closes every window
    // before it quits) closes it instead of keeping it in the tray.
    void quit();
    // The three statuses as last loaded, which the buttons show.
    const StatusArray &loadedStatuses() const { return statuses; }
    // The name of the current status, as the status label shows it.
    QString currentStatusName() const;
    // The colour the window is built around: the current status's colour, or
    // the colour picked since.
    QColor currentColor() const { return baseColor; }

private slots:
    void on_colorPickerButton_clicked();
    void on_statusButton1_clicked();
    void on_statusButton2_clicked();
    void on_statusButton3_clicked();
    void on_brightnessSlider_valueChanged(int value);
    void on_connectToSlackButton_clicked();
    void on_updateLightCheckBox_stateChanged(int arg1);
    void noDeviceConnected();
    void deviceConnected();
    void pauseStatusButtons();
    void deviceNotAccessible();
    void lightPluggedIn();
    void lightUnplugged();
    void makeButtonsClickable();
    void showSlackSync();
    void on_updateSlackCheckBox_toggled(bool checked);
    void setSlackToken();
    void storeSlackCredentials(const SlackCredentials &credentials);
    void closeStatusWidget(bool isSaved);
    void on_actionCustomize_Statuses_triggered();
    void on_actionReconfigure_Slack_triggered();
    // The options and the tray (mainwindow_tray.cpp).
    void on_actionKeepRunningInTray_toggled(bool checked);
    void on_actionStartAtLogin_toggled(bool checked);
    void on_actionTurnLightOffOnQuit_toggled(bool checked);
    void chooseStatusFromTray(int number);
    void turnLightOffIfChosen();

protected:
    // Hides the window instead when "Keep running in the tray when closed" is
    // on, the tray icon shows and Nudora is not quitting; otherwise the
    // window closes as always.
    void closeEvent(QCloseEvent *event) override;

private:
    void setUpOptionsAndTray();
    void showStatusInTray();

    void reloadStatuses();
    void changeStatus(Status status);
    void applyBaseColor(QColor color);
    void setBrightnessFromColor(QColor color);
    void showAdjustedColor(QColor color);
    void setPreviewColor(QColor color);
    void sendColorToLight(QColor color);
    // Shows text in red in the window's message line.
    void showErrorMessage(const QString &text);
    void updateSlackStatus(Status status);
    void setStatusButtonsEnabled(bool enabled);

    // Owned members end in reverse order of declaration, after the body of
    // ~MainWindow and before the child widgets and the network manager.
    std::unique_ptr<Ui::MainWindow> ui;
    // The dialog and the form opened last; null once released after closing.
    QPointer<SlackDialog> slackDialog;
    QPointer<CustomizeStatusWidget> customizeStatusWidget;
    StatusArray statuses;
    bool slackConnected = false;
    QColor baseColor;
    std::unique_ptr<LightDevice> lightDevice;
    // Whether the light opened for the latest colour; a colour that then
    // fails to be written has a message of its own.
    bool lightOpen = false;
    // The colour last sent, or tried, to the light; a light plugged in gets it.
    QColor lightColor;
    QString slackToken;
    // Shared with each customisation form, which may outlive the window.
    std::shared_ptr<SettingsStore> settings;
    // Sends the window's Slack status updates; a child of the window.
    SlackStatusPublisher *slackPublisher = nullptr;
    // Only where the desktop offers a tray.
    std::unique_ptr<TrayIcon> trayIcon;
    bool trayNoticeShown = false;
    bool quitting = false;
};
