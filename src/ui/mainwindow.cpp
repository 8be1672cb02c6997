#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

#include "device/lightdevice.h"
#include "device/lightwatcher.h"
#include "slack/slackstatuspublisher.h"
#include "status/settingsstore.h"
#include "ui/backgroundcolor.h"
#include "ui/customizestatuswidget.h"
#include "ui/pngicon.h"
#include "ui/settingserrorbox.h"
#include "ui/trayicon.h"

#include <QColorDialog>
#include <QDebug>

#include <algorithm>

namespace {

// 255 / 99: the brightness slider runs from 0 to 99 and its value scales the
// largest colour component to about value * 255 / 99.
constexpr double brightnessStep = 2.5757575757575757;

const QString redLabelStyle = QStringLiteral("QLabel { color : red; }");
const QString colorNotWrittenMessage =
    QStringLiteral("The light did not take the colour. Please reconnect your device.");

// One line that fits errorMessage; the README tells how to install the rule.
QString lightNotAccessibleMessage()
{
#ifdef Q_OS_LINUX
    return QStringLiteral("Light connected, but Nudora may not open it: install the udev rule.");
#else
    return QStringLiteral("Light connected, but Nudora may not open it.");
#endif
}

// A push button reads "&" as a shortcut marker; doubling it shows the name as
// it is.
QString buttonText(const QString &name)
{
    return QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);

    const QString settingsPath = settingsFilePath();
    qDebug() << settingsPath;
    settings = std::make_shared<SettingsStore>(settingsPath);
    showSettingsErrors(settings->ensureDefaultStatuses());
    reloadStatuses();

    ui->connectToSlackButton->setFixedSize(93, 30);
    ui->connectToSlackButton->setIconSize(QSize(93, 30));

    lightDevice = std::make_unique<LightDevice>();
    slackToken = QLatin1String("");
    slackPublisher = new SlackStatusPublisher(this);
    connect(slackPublisher, &SlackStatusPublisher::syncChanged, this, &MainWindow::showSlackSync);
    connect(slackPublisher, &SlackStatusPublisher::credentialsRefreshed, this,
            &MainWindow::storeSlackCredentials);
    connect(slackPublisher, &SlackStatusPublisher::rateLimited, this,
            &MainWindow::pauseStatusButtons);
    connect(lightDevice.get(), &LightDevice::noDeviceConnected, this,
            &MainWindow::noDeviceConnected, Qt::DirectConnection);
    connect(lightDevice.get(), &LightDevice::deviceConnected, this, &MainWindow::deviceConnected,
            Qt::DirectConnection);
    connect(lightDevice.get(), &LightDevice::deviceNotAccessible, this,
            &MainWindow::deviceNotAccessible, Qt::DirectConnection);
    // A child of the window, which answers its signals.
    LightWatcher *lightWatcher = createLightWatcher(this);
    connect(lightWatcher, &LightWatcher::lightPluggedIn, this, &MainWindow::lightPluggedIn);
    connect(lightWatcher, &LightWatcher::lightUnplugged, this, &MainWindow::lightUnplugged);

    changeStatus(statuses[0]);
    setSlackToken();
    // The button is hidden for good once a token is found; only a button
    // that shows needs its picture decoded.
    if (!slackConnected)
        ui->connectToSlackButton->setIcon(pngIcon(QStringLiteral(":/images/add_to_slack.png")));

    ui->updateLightCheckBox->setToolTip(
        QStringLiteral("Check to enable light color change on status change"));
    ui->updateSlackCheckBox->setToolTip(
        ui->updateSlackCheckBox->isEnabled()
            ? QStringLiteral("Check to enable updates to slack on status change")
            : QStringLiteral("Click the 'Add to Slack' button below to enable"));

    setUpOptionsAndTray();
}

MainWindow::~MainWindow() = default;

void MainWindow::reloadStatuses()
{
    statuses = settings->loadStatuses();
    ui->statusButton1->setText(buttonText(statuses[0].name));
    ui->statusButton2->setText(buttonText(statuses[1].name));
    ui->statusButton3->setText(buttonText(statuses[2].name));
    if (trayIcon)
        trayIcon->setStatusNames(statuses[0].name, statuses[1].name, statuses[2].name);
}

void MainWindow::on_statusButton1_clicked()
{
    changeStatus(statuses[0]);
}

void MainWindow::on_statusButton2_clicked()
{
    changeStatus(statuses[1]);
}

void MainWindow::on_statusButton3_clicked()
{
    changeStatus(statuses[2]);
}

bool MainWindow::clickStatusButton(int number)
{
    QPushButton *const buttons[] = {ui->statusButton1, ui->statusButton2, ui->statusButton3};
    Q_ASSERT(number >= 1 && number <= 3);
    QPushButton *button = buttons[number - 1];
    if (!button->isEnabled())
        return false;
    button->click();
    return true;
}

void MainWindow::applyPickedColor(const QColor &color)
{
    applyBaseColor(color);
}

void MainWindow::showAndRaise()
{
    // Hidden in the tray the window did not count as open; shown, it does again.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

QString MainWindow::currentStatusName() const
{
    return ui->statusLabel->text();
}

void MainWindow::changeStatus(Status status)
{
    ui->statusLabel->setText(status.name);
    setPreviewColor(status.color);
    applyBaseColor(status.color);
    if (ui->updateSlackCheckBox->isChecked())
        updateSlackStatus(status);
}

// The light ends with the unadjusted colour; when the slider moves, the
// adjusted colour is previewed and sent first, from the slider's slot.
void MainWindow::applyBaseColor(QColor color)
{
    if (color.isValid())
        baseColor = color;
    showStatusInTray();
    setPreviewColor(color);
    if (!color.isValid())
        return;
    setBrightnessFromColor(color);
    if (ui->updateLightCheckBox->isChecked())
        sendColorToLight(color);
}

// Puts the slider one step below the position whose scaling gives the
// colour's largest component back (98 for full brightness, -1 → 0 for black).
void MainWindow::setBrightnessFromColor(QColor color)
{
    int red = 0;
    int green = 0;
    int blue = 0;
    color.getRgb(&red, &green, &blue);
    const int largest = std::max({red, green, blue});
    ui->brightnessSlider->setValue(static_cast<int>(largest / brightnessStep - 1.0));
}

void MainWindow::on_brightnessSlider_valueChanged(int value)
{
    int red = 0;
    int green = 0;
    int blue = 0;
    if (baseColor.isValid())
        baseColor.getRgb(&red, &green, &blue);
    const int largest = std::max({red, green, blue});
    if (largest == 0)
        return;
    const double scale = brightnessStep / largest;
    const auto adjust = [scale, value](int component) {
        return static_cast<int>(component * scale * value);
    };
    const int adjustedRed = adjust(red);
    const int adjustedGreen = adjust(green);
    const int adjustedBlue = adjust(blue);
    const auto outOfRange = [](int component) { return component < 0 || component > 255; };
    if (outOfRange(adjustedRed) || outOfRange(adjustedGreen) || outOfRange(adjustedBlue))
        return;
    showAdjustedColor(QColor(adjustedRed, adjustedGreen, adjustedBlue));
}

void MainWindow::showAdjustedColor(QColor color)
{
    setPreviewColor(color);
    if (ui->updateLightCheckBox->isChecked() && color.isValid())
        sendColorToLight(color);
}

void MainWindow::setPreviewColor(QColor color)
{
    paintBackground(ui->colorPreviewWidget, palette(), color);
}

void MainWindow::sendColorToLight(QColor color)
{
    const QColor rgb = color.toRgb();
    lightColor = rgb;
    const int written = lightDevice->setColor(static_cast<unsigned char>(rgb.red()),
                                              static_cast<unsigned char>(rgb.green()),
                                              static_cast<unsigned char>(rgb.blue()), 0);
    // A light that did not open has had its message from noDeviceConnected
    // or deviceNotAccessible.
    if (written < 0 && lightOpen)
        showErrorMessage(colorNotWrittenMessage);
}

void MainWindow::on_updateLightCheckBox_stateChanged(int arg1)
{
    if (arg1 > 0)
        applyBaseColor(baseColor);
    else
        ui->errorMessage->setText(QString());
}

void MainWindow::on_colorPickerButton_clicked()
{
    applyBaseColor(QColorDialog::getColor(baseColor, this, QString()));
}

void MainWindow::noDeviceConnected()
{
    lightOpen = false;
    showErrorMessage(
        QStringLiteral("No device connected. Please reconnect your device and try again."));
}

void MainWindow::deviceConnected()
{
    lightOpen = true;
    ui->errorMessage->setText(QString());
}

void MainWindow::deviceNotAccessible()
{
    lightOpen = false;
    showErrorMessage(lightNotAccessibleMessage());
}

void MainWindow::showErrorMessage(const QString &text)
{
    ui->errorMessage->setStyleSheet(redLabelStyle);
    ui->errorMessage->setText(text);
}

// A light plugged in shows the colour the window last sent or tried to send;
// the usual reopen before the report clears or sets the message.
void MainWindow::lightPluggedIn()
{
    if (ui->updateLightCheckBox->isChecked() && lightColor.isValid())
        sendColorToLight(lightColor);
}

// Whether a light is left is asked at once, so the message tells the truth
// without a click. A light that cannot be opened now is taken for the one
// that went away, which sysfs may still list for a moment.
void MainWindow::lightUnplugged()
{
    if (ui->updateLightCheckBox->isChecked() && !lightDevice->reconnect())
        noDeviceConnected();
}

// Each click opens a new, non-modal form of its own, which shares the
// settings store. A closed form is deleted once its close has completed
// (deferred), never while it emits finished.
void MainWindow::on_actionCustomize_Statuses_triggered()
{
    customizeStatusWidget = new CustomizeStatusWidget(settings, slackConnected);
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
        reloadStatuses();
}
