#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QSettings;

namespace Ui {
class SlackDialog;
}

// Connects Nudora to the user's Slack account. Construction opens Slack's
// authorisation page in the browser; the user pastes the code from the page
// that follows and clicks OK, which exchanges the code for a user token,
// stores the token enciphered under the settings key "token" and closes the
// dialog as accepted. Cancel or Esc closes it as rejected.
class SlackDialog : public QDialog
{
    Q_OBJECT

public:
    // settingsObject is the application's settings object: used, not owned.
    explicit SlackDialog(QSettings *settingsObject, QWidget *parent = nullptr);
    ~SlackDialog() override;

private slots:
    // Posts the code exchange for a text that is not empty once trimmed,
    // unless one is already in flight; never closes the dialog.
    void accept() override;
    // Closes as rejected; an exchange still in flight is abandoned, so that
    // nothing is stored.
    void reject() override;
    void tokenReqFinished(QNetworkReply *reply);

private:
    void storeToken(const QString &token);

    Ui::SlackDialog *ui;
    QSettings *settings = nullptr;
    // Created with the first exchange; a child of the dialog.
    QNetworkAccessManager *network = nullptr;
    // The exchange in flight, if any.
    QPointer<QNetworkReply> exchange;
    QString clientId;
    QString clientSecret;
};
