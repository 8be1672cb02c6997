/*
 * Fills the form once from the settings given, then works on the widgets alone until OK. accept()
 * collects them through editedSettings(), sets the four problem labels and returns early if one
 * has text; otherwise it emits settingsChosen and closes through QDialog::accept(). Connection
 * errors arrive separately through showConnectionError() and do not hold OK back.
 */
#include "ui/mqttdialog.h"
#include "ui_mqttdialog.h"

#include "text/untrustedtext.h"

#include <QFileDialog>

MqttDialog::MqttDialog(const MqttSettings &settings, bool passwordStored, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::MqttDialog>())
{
    // Lets settingsChosen carry its settings through a queued connection too.
    qRegisterMetaType<MqttSettings>();
    ui->setupUi(this);
    ui->enabledCheckBox->setChecked(settings.enabled);
    ui->hostLineEdit->setText(settings.host);
    ui->portLineEdit->setText(QString::number(settings.port));
    ui->tlsCheckBox->setChecked(settings.tls);
    ui->caFileLineEdit->setText(settings.caFile);
    ui->userLineEdit->setText(settings.user);
    // Only a placeholder: the field's text stays empty, which accept() reads as a password left
    // unchanged.
    if (passwordStored)
        ui->passwordLineEdit->setPlaceholderText(QStringLiteral("Unchanged"));
    ui->topicPrefixLineEdit->setText(settings.topicPrefix);
    ui->discoveryCheckBox->setChecked(settings.discovery);
    ui->discoveryPrefixLineEdit->setText(settings.discoveryPrefix);
    connect(ui->caFileButton, &QPushButton::clicked, this, &MqttDialog::chooseCaFile);
    // Connected after the fields are filled, so that ticking the stored TLS setting above cannot
    // replace the stored port.
    connect(ui->tlsCheckBox, &QCheckBox::toggled, this, &MqttDialog::tlsToggled);
    showConnectionError(QString());
}

MqttDialog::~MqttDialog() = default;

void MqttDialog::showConnectionError(const QString &text)
{
    ui->connectionLabel->setText(
        text.isEmpty() ? QString() : QStringLiteral("Last error: ") + displayableText(text));
}

// The port follows TLS while it is the other setting's default.
void MqttDialog::tlsToggled(bool tls)
{
    // A port the user chose matches no default and stays.
    if (ui->portLineEdit->text() == QString::number(defaultMqttPort(!tls)))
        ui->portLineEdit->setText(QString::number(defaultMqttPort(tls)));
}

void MqttDialog::chooseCaFile()
{
    auto *chooser = new QFileDialog(this, QStringLiteral("CA file"), ui->caFileLineEdit->text(),
                                    QStringLiteral("Certificates (*.pem *.crt);;All files (*)"));
    // open() returns at once, so the chooser must outlive this method; it deletes itself when
    // closed.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    connect(chooser, &QFileDialog::fileSelected, ui->caFileLineEdit, &QLineEdit::setText);
    chooser->open();
}

// When the port text is no number, *portIsNumber becomes false and the port 0. The user name is
// taken untrimmed, and the password is left to accept().
MqttSettings MqttDialog::editedSettings(bool *portIsNumber) const
{
    MqttSettings settings;
    settings.enabled = ui->enabledCheckBox->isChecked();
    settings.host = ui->hostLineEdit->text().trimmed();
    settings.port = ui->portLineEdit->text().trimmed().toInt(portIsNumber);
    settings.tls = ui->tlsCheckBox->isChecked();
    settings.caFile = ui->caFileLineEdit->text().trimmed();
    settings.user = ui->userLineEdit->text();
    settings.topicPrefix = ui->topicPrefixLineEdit->text().trimmed();
    settings.discovery = ui->discoveryCheckBox->isChecked();
    settings.discoveryPrefix = ui->discoveryPrefixLineEdit->text().trimmed();
    return settings;
}

// While MQTT is off the fields are kept as they are, unchecked.
void MqttDialog::accept()
{
    bool portIsNumber = false;
    MqttSettings settings = editedSettings(&portIsNumber);
    // With MQTT off an unreadable port does not block OK; the default replaces the 0 that toInt()
    // gave. A readable number is kept, whatever its range.
    if (!portIsNumber && !settings.enabled)
        settings.port = defaultMqttPort(settings.tls);
    const bool check = settings.enabled;
    const QString hostProblem = check ? mqttHostProblem(settings.host) : QString();
    // Text that is no number gets the message of port 0.
    const QString portProblem = !check         ? QString()
                                : portIsNumber ? mqttPortProblem(settings.port)
                                               : mqttPortProblem(0);
    const QString prefixProblem = check ? mqttTopicPrefixProblem(settings.topicPrefix) : QString();
    const QString discoveryProblem =
        check && settings.discovery ? mqttTopicPrefixProblem(settings.discoveryPrefix) : QString();
    // Set before the early return and also when empty, so that messages of an earlier OK disappear
    // once their field is right.
    ui->hostProblemLabel->setText(hostProblem);
    ui->portProblemLabel->setText(portProblem);
    ui->topicPrefixProblemLabel->setText(prefixProblem);
    ui->discoveryPrefixProblemLabel->setText(discoveryProblem);
    if (!hostProblem.isEmpty() || !portProblem.isEmpty() || !prefixProblem.isEmpty() ||
        !discoveryProblem.isEmpty())
        return;
    const QString password = ui->passwordLineEdit->text();
    emit settingsChosen(settings, password, !password.isEmpty());
    QDialog::accept();
}
