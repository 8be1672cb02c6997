#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class SettingsStore;

namespace Ui {
class SlackDialog;
}

// Connects Nudora to the user's Slack account. Construction opens Slack's
// authorisation page in the browser; the user pastes the code from the page
// that follows and clicks OK, which exchanges the code for a user token,
// stores the token (SettingsStore::storeToken) and closes the dialog as
// accepted. When the token cannot be stored, the settings error box is shown
// and the dialog stays open; the next OK stores the token received again (the
// code cannot be used twice). Cancel or Esc closes it as rejected.
class SlackDialog : public QDialog
{
    Q_OBJECT

public:
    // settings is the application's settings store: used, not owned; it
    // outlives the dialog.
    explicit SlackDialog(SettingsStore &settings, QWidget *parent = nullptr);
    ~SlackDialog() override;

private slots:
    // Posts the code exchange for a text that is not empty once trimmed,
    // unless one is already in flight, or stores again a token that could
    // not be stored; closes the dialog only once a token is stored.
    void accept() override;
    // Closes as rejected; an exchange still in flight is abandoned, so that
    // nothing is stored.
    void reject() override;
    void tokenReqFinished(QNetworkReply *reply);

private:
    void storeToken();

    std::unique_ptr<Ui::SlackDialog> ui;
    SettingsStore &settings;
    // A token received but not yet stored.
    QString unstoredToken;
    // Created with the first exchange; a child of the dialog.
    QNetworkAccessManager *network = nullptr;
    // The exchange in flight, if any.
    QPointer<QNetworkReply> exchange;
    QString clientId;
    QString clientSecret;
};
