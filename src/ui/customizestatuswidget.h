#pragma once

#include "status/status.h"

#include <QWidget>

#include <memory>

class QCloseEvent;
class QColor;
class SettingsStore;

namespace Ui {
class CustomizeStatusWidget;
}

// The window in which the user renames the three statuses, changes their Slack
// emoji codes and picks their colours. It edits its own copies of the statuses
// and writes them to the settings file only on "Save"; any other close
// discards the changes. Every close emits finished(isSaved).
class CustomizeStatusWidget : public QWidget
{
    Q_OBJECT

public:
    // The form shares the settings store, so that a form left open after the
    // window has gone still saves into it. The emoji fields are editable only
    // when slackConnected (a Slack token is stored).
    CustomizeStatusWidget(std::shared_ptr<SettingsStore> settings, bool slackConnected,
                          QWidget *parent = nullptr);
    ~CustomizeStatusWidget() override;

signals:
    void finished(bool isSaved);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_saveButton_clicked();
    void on_colorButton1_clicked();
    void on_colorButton2_clicked();
    void on_colorButton3_clicked();

private:
    void showStatuses();
    QString inputProblem() const;
    void chooseColor(int index, QWidget *swatch);

    std::unique_ptr<Ui::CustomizeStatusWidget> ui;
    std::shared_ptr<SettingsStore> settings;
    StatusArray statuses;
    bool isSaved = false;
};
