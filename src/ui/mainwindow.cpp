/*
 * Connects the window's widgets to the core in both directions. User actions enter through the on_
 * slots, which setupUi connects by object name, and go to the StatusController as commands. Its
 * change signals come back to the show functions, which write the labels, slider and preview; a
 * click on a status button therefore changes no label itself. The constructor also calls the show
 * functions directly, because a state reached before the connections were made sends no signal.
 * The tray icon may be null, so its uses here are guarded.
 */
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "core/nudoracore.h"
#include "slack/slackstatuspublisher.h"
#include "ui/backgroundcolor.h"
#include "ui/customizestatuswidget.h"
#include "ui/messagestyle.h"
#include "ui/mnemonictext.h"
#include "ui/settingserrorbox.h"
#include "ui/trayicon.h"

#include <QColorDialog>
#include <QSignalBlocker>

namespace {

// One line that fits errorMessage; the README tells how to install the rule.
QString lightNotAccessibleMessage()
{
#ifdef Q_OS_LINUX
    return QStringLiteral("Light connected, but Nudora may not open it: install the udev rule.");
#else
    return QStringLiteral("Light connected, but Nudora may not open it.");
#endif
}

QString lightStateText(StatusController::LightState state)
{
    using LightState = StatusController::LightState;
    // The switch has no default, so a compiler can warn when a new state lacks a case; the return
    // after it covers a value outside the enumeration.
    switch (state) {
    case LightState::Unknown:
    case LightState::Connected:
        return QString();
    case LightState::Absent:
        return QStringLiteral("No device connected. Please reconnect your device and try again.");
    case LightState::NotAccessible:
        return lightNotAccessibleMessage();
    case LightState::WriteFailed:
        return QStringLiteral("The light did not take the colour. Please reconnect your device.");
    }
    return QString();
}

} // namespace

MainWindow::MainWindow(NudoraCore &nudoraCore, QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
    , core(nudoraCore)
    , controller(nudoraCore.controller())
{
    // Must come first: it creates the widgets that the calls below reach through ui.
    ui->setupUi(this);
    showSettingsErrors(core.openingResults());

    ui->connectToSlackButton->setFixedSize(93, 30);
    ui->connectToSlackButton->setIconSize(QSize(93, 30));

    // Both the account's stateChanged and the controller's slackConnectionChanged lead to
    // showSlackConnection, since that function combines the two states.
    connectController();
    showStatusNames();
    connect(&core, &NudoraCore::statusesChanged, this, &MainWindow::showStatusNames);
    ui->updateLightCheckBox->setToolTip(
        QStringLiteral("Check to enable light color change on status change"));
    const SlackAccount &account = core.slackAccount();
    connect(&account, &SlackAccount::stateChanged, this, &MainWindow::showSlackConnection);
    connect(&account, &SlackAccount::locationChanged, this, &MainWindow::showSlackTokenLocation);
    connect(&account, &SlackAccount::message, this, &MainWindow::showOptionMessage);
    connect(&core, &NudoraCore::mqttMessage, this, &MainWindow::showOptionMessage);
    showSlackConnection();

    // Must precede showShown: this builds the tray icon and gives it the bare status name, and
    // showShown then adds the reason, such as "away".
    setUpOptionsAndTray();
    // What the core shows already (a window built after the start).
    showShown();
    showBrightness(controller.brightness());
    showLightState(controller.lightState());
    showSlackEnabled(controller.isSlackEnabled());
}

// Defined here, where Ui::MainWindow and TrayIcon are complete types; the unique_ptr members could
// not delete them from the header, which only declares them.
MainWindow::~MainWindow() = default;

void MainWindow::connectController()
{
    connect(&controller, &StatusController::shownChanged, this, &MainWindow::showShown);
    connect(&controller, &StatusController::brightnessChanged, this, &MainWindow::showBrightness);
    connect(&controller, &StatusController::lightStateChanged, this, &MainWindow::showLightState);
    connect(&controller, &StatusController::slackConnectionChanged, this,
            &MainWindow::showSlackConnection);
    connect(&controller, &StatusController::slackEnabledChanged, this,
            &MainWindow::showSlackEnabled);
    connect(&controller, &StatusController::slackPausedChanged, this, &MainWindow::showSlackPause);
    connect(&controller, &StatusController::slackReconnectNeeded, this,
            &MainWindow::askToReconnectSlack);
    connect(&controller.slackPublisher(), &SlackStatusPublisher::syncChanged, this,
            &MainWindow::showSlackSync);
}

void MainWindow::showStatusNames()
{
    // Index and number differ by one: statuses[0] labels button 1, which sends chooseStatus(1).
    const StatusArray &statuses = controller.statuses();
    ui->statusButton1->setText(mnemonicFreeText(statuses[0].name));
    ui->statusButton2->setText(mnemonicFreeText(statuses[1].name));
    ui->statusButton3->setText(mnemonicFreeText(statuses[2].name));
    // Null during the constructor's first call and on desktops without a tray; setUpOptionsAndTray
    // passes the names itself when it builds the icon.
    if (trayIcon)
        trayIcon->setStatusNames(statuses[0].name, statuses[1].name, statuses[2].name);
    showCallStatusNames();
}

void MainWindow::on_statusButton1_clicked()
{
    // The result is not needed here: showSlackPause disables these buttons while status changes
    // are refused. The tray menu has no such pause, so chooseStatusFromTray reads the result.
    controller.chooseStatus(1);
}

void MainWindow::on_statusButton2_clicked()
{
    controller.chooseStatus(2);
}

void MainWindow::on_statusButton3_clicked()
{
    controller.chooseStatus(3);
}

void MainWindow::showAndRaise()
{
    // Hidden in the tray the window did not count as open; shown, it does again.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    show();
    // Clears the minimized bit alone, so a window that was maximized before being minimized (2 | 1
    // = 3) comes back maximized (2).
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void MainWindow::showShown()
{
    const Status &shown = controller.shownStatus();
    const QString reason = reasonText();
    ui->statusLabel->setText(shown.name);
    ui->statusReasonLabel->setText(reason);
    // The preview takes previewColor(), while the tray icon below takes baseColor(). The tray has
    // one text for both labels: "Busy" with the reason "in a call" becomes "Busy — in a call", and
    // without a reason the dash is left out.
    paintBackground(ui->colorPreviewWidget, palette(), controller.previewColor());
    if (trayIcon)
        trayIcon->showStatus(reason.isEmpty() ? shown.name
                                              : shown.name + QStringLiteral(" — ") + reason,
                             controller.baseColor());
}

void MainWindow::showBrightness(int position)
{
    // Without the blocker, setValue would emit valueChanged and on_brightnessSlider_valueChanged
    // would send the controller's own value back to it as a new command.
    const QSignalBlocker blocker(ui->brightnessSlider);
    ui->brightnessSlider->setValue(position);
}

void MainWindow::on_brightnessSlider_valueChanged(int value)
{
    controller.setBrightness(value);
}

void MainWindow::on_updateLightCheckBox_toggled(bool checked)
{
    controller.setLightEnabled(checked);
}

void MainWindow::on_colorPickerButton_clicked()
{
    // getColor blocks until the dialog closes. Cancel yields an invalid QColor, which is passed on
    // too, so pickColor is called once for each dialog.
    controller.pickColor(QColorDialog::getColor(controller.baseColor(), this, QString()));
}

void MainWindow::showLightState(StatusController::LightState state)
{
    // Unknown and Connected give an empty text, which clears an earlier error; the error style is
    // applied only when there is something to show.
    const QString text = lightStateText(state);
    if (!text.isEmpty())
        showAsError(ui->errorMessage);
    ui->errorMessage->setText(text);
}

// Each click opens a new, non-modal form of its own, which shares the
// settings store. A closed form is deleted once its close has completed
// (deferred), never while it emits finished.
void MainWindow::on_actionCustomize_Statuses_triggered()
{
    // The form has no parent, so it is a separate window that this one does not delete. The
    // QPointer holds just the latest form: a second click replaces it, while the earlier form
    // stays open with its own connection to closeStatusWidget.
    customizeStatusWidget =
        new CustomizeStatusWidget(core.settingsStore(), controller.isSlackConnected());
    customizeStatusWidget->setAttribute(Qt::WA_DeleteOnClose);
    connect(customizeStatusWidget, &CustomizeStatusWidget::finished, this,
            &MainWindow::closeStatusWidget);
    customizeStatusWidget->show();
}

// After a save the buttons take the new names at once; the current status is
// not applied again, so the label, preview and light keep their values.
void MainWindow::closeStatusWidget(bool isSaved)
{
    if (isSaved)
        core.reloadStatuses();
}
