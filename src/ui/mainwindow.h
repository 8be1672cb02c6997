#pragma once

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
    void closeStatusWidget(bool isSaved);
    void on_actionCustomize_Statuses_triggered();
    void on_actionReconfigure_Slack_triggered();

private:
    void reloadStatuses();
    void changeStatus(Status status);
    void applyBaseColor(QColor color);
    void setBrightnessFromColor(QColor color);
    void showAdjustedColor(QColor color);
    void setPreviewColor(QColor color);
    void sendColorToLight(QColor color);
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
    QString settingsPath;
    // Shared with each customisation form, which may outlive the window.
    std::shared_ptr<SettingsStore> settings;
    // Sends the window's Slack status updates; a child of the window.
    SlackStatusPublisher *slackPublisher = nullptr;
};
