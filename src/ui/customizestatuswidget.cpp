#include "ui/customizestatuswidget.h"
#include "ui_customizestatuswidget.h"

#include "slack/statuslimits.h"
#include "settings/settingsstore.h"
#include "ui/backgroundcolor.h"
#include "ui/settingserrorbox.h"

#include <QCloseEvent>
#include <QColorDialog>

#include <utility>

CustomizeStatusWidget::CustomizeStatusWidget(std::shared_ptr<SettingsStore> sharedSettings,
                                             bool slackConnected, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::CustomizeStatusWidget>())
    , settings(std::move(sharedSettings))
{
    ui->setupUi(this);

    if (slackConnected) {
        ui->slackEmojiLineEdit1->setEnabled(true);
        ui->slackEmojiLineEdit2->setEnabled(true);
        ui->slackEmojiLineEdit3->setEnabled(true);
    }

    // A missing key shows its own default; the keys present keep what the
    // user stored in them.
    statuses = settings->loadStatusesOrDefaults();
    showStatuses();
}

CustomizeStatusWidget::~CustomizeStatusWidget() = default;

void CustomizeStatusWidget::showStatuses()
{
    ui->nameLineEdit1->setText(statuses[0].name);
    ui->nameLineEdit2->setText(statuses[1].name);
    ui->nameLineEdit3->setText(statuses[2].name);
    paintBackground(ui->colorWidget1, palette(), statuses[0].color);
    paintBackground(ui->colorWidget2, palette(), statuses[1].color);
    paintBackground(ui->colorWidget3, palette(), statuses[2].color);
    ui->slackEmojiLineEdit1->setText(statuses[0].slackEmoji);
    ui->slackEmojiLineEdit2->setText(statuses[1].slackEmoji);
    ui->slackEmojiLineEdit3->setText(statuses[2].slackEmoji);
}

// The chosen colour goes to the working copy only; "Save" stores it.
void CustomizeStatusWidget::chooseColor(int index, QWidget *swatch)
{
    Status &status = statuses[static_cast<size_t>(index)];
    const QColor color = QColorDialog::getColor(status.color, this, QString());
    if (!color.isValid())
        return;
    paintBackground(swatch, palette(), color);
    status.color = color;
}

void CustomizeStatusWidget::on_colorButton1_clicked()
{
    chooseColor(0, ui->colorWidget1);
}

void CustomizeStatusWidget::on_colorButton2_clicked()
{
    chooseColor(1, ui->colorWidget2);
}

void CustomizeStatusWidget::on_colorButton3_clicked()
{
    chooseColor(2, ui->colorWidget3);
}

// Texts are stored as they stand, empty ones included, all three in one
// write, once Slack would take them; otherwise the form says why and stays
// open. A failed write shows its boxes before the form closes.
void CustomizeStatusWidget::on_saveButton_clicked()
{
    const QString problem = inputProblem();
    ui->saveRefusedLabel->setText(problem);
    if (!problem.isEmpty())
        return;
    statuses[0].name = ui->nameLineEdit1->text();
    statuses[1].name = ui->nameLineEdit2->text();
    statuses[2].name = ui->nameLineEdit3->text();
    statuses[0].slackEmoji = ui->slackEmojiLineEdit1->text();
    statuses[1].slackEmoji = ui->slackEmojiLineEdit2->text();
    statuses[2].slackEmoji = ui->slackEmojiLineEdit3->text();
    showSettingsErrors(settings->saveStatuses(statuses));
    isSaved = true;
    close();
}

// Why "Save" is refused, for the first field Slack would not take; empty when
// all are fine. Emoji fields the user cannot edit (no Slack token) are not
// held against the user.
QString CustomizeStatusWidget::inputProblem() const
{
    const QLineEdit *names[] = {ui->nameLineEdit1, ui->nameLineEdit2, ui->nameLineEdit3};
    const QLineEdit *emojis[] = {ui->slackEmojiLineEdit1, ui->slackEmojiLineEdit2,
                                 ui->slackEmojiLineEdit3};
    for (int row = 0; row < 3; ++row) {
        if (!fitsStatusText(names[row]->text()))
            return QStringLiteral("Name %1 is longer than %2 characters.")
                .arg(row + 1)
                .arg(longestStatusText);
        if (emojis[row]->isEnabled() && !isEmojiCode(emojis[row]->text()))
            return QStringLiteral("Slack emoji %1 must look like :smile: (letters, digits, "
                                  "_ - + ') or be empty.")
                .arg(row + 1);
    }
    return QString();
}

void CustomizeStatusWidget::closeEvent(QCloseEvent *event)
{
    emit finished(isSaved);
    event->accept();
}
