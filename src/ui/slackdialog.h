#pragma once

#include "slack/slackcredentials.h"

#include <QDialog>
#include <QString>

#include <memory>

class PkceSignIn;
class TokenExchange;
struct TokenExchangeOutcome;

namespace Ui {
class SlackDialog;
}

// Connects Nudora to the user's Slack account, in one of two ways chosen by
// the build:
// - with a client secret, construction opens Slack's authorisation page in
//   the browser; the user pastes the code from the page that follows and
//   clicks OK, which exchanges the code for a user token;
// - without one (a public client), construction starts a PKCE sign-in whose
//   answer comes back from the browser by itself; the dialog says that it
//   waits, shows the link to Slack's page (selectable, with "Copy link") for
//   a browser that did not open, and after a failure OK ("Try again") starts
//   a fresh sign-in.
// Either way a token obtained is handed out with credentialsObtained() and
// the dialog closes as accepted ("slack dialog found" in the debug log); the
// receiver stores it. A failed exchange of a pasted code is shown in a modal
// box, "Error: " and what went wrong; a failed PKCE sign-in in the dialog's
// message line. The dialog stays open either way. Cancel or Esc closes it as
// rejected ("REJECT" in the debug log) and abandons whatever is under way, so
// that nothing is obtained.
class SlackDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SlackDialog(QWidget *parent = nullptr);
    ~SlackDialog() override;

    // Whether this dialog signs in with PKCE (the build has no client secret).
    bool usesPkce() const { return signIn != nullptr; }

signals:
    // Emitted once, just before the dialog closes as accepted.
    void credentialsObtained(const SlackCredentials &credentials);

private slots:
    // Paste-code: posts the exchange for a text that is not empty once
    // trimmed, unless one is in flight. PKCE: starts a fresh sign-in after a
    // failed one.
    void accept() override;
    void reject() override;
    void exchangeFinished(const TokenExchangeOutcome &outcome);
    void signedIn(const SlackCredentials &credentials);
    void showFailure(const QString &message);
    void showBrowserNotOpened();
    void showExchanging();
    void copyLink();

private:
    void startSignIn();
    void showLink(bool shown);
    void showMessage(const QString &message);

    std::unique_ptr<Ui::SlackDialog> ui;
    // Children; only the one of the build's way exists.
    TokenExchange *exchange = nullptr;
    PkceSignIn *signIn = nullptr;
};
