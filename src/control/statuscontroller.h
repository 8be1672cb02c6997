#pragma once

#include "slack/slackcredentials.h"
#include "slack/slackfollowdecision.h"
#include "status/status.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class LightDevice;
class SlackStatusPublisher;

// The one owner of what Nudora shows: the current status (one of the three,
// or a colour picked by hand), the colour and brightness sent to the light,
// whether Slack updates are on and paused (rate limit) and until when. It
// decides what the light and Slack receive; the Slack token is the
// publisher's, handed over by the account.
//
// Its sources only send it commands: the user (window, tray, command line:
// chooseStatus, pickColor, setBrightness), a call (setInCall with the status
// chosen for calls), Slack's own state (setSlackState), the screen lock or
// sleep (setAway). Who wins:
// - away turns the light off and keeps it off; the status still changes and
//   reaches Slack at once, and the light shows it on return;
// - a call (a microphone, a camera or a Slack huddle) shows the status
//   chosen for calls over the user's earlier choice and over Slack's status;
//   a status the user chooses (or a colour picked) during the call wins until
//   the call ends; then the user's latest own choice shows again, a colour
//   picked by hand included. A change the sources decide writes the light
//   once; only the user's commands write the dimmed colour first;
// - between the user's own choice and a status Slack's state asks for, the
//   later one wins; when Slack's state no longer asks for one, the user's
//   latest choice shows again.
// Every change of the shown status reaches Slack as a click does, but for
// changes that Slack's state caused: those are never written back. Everything
// the window, tray and instance show comes from the getters and signals.
class StatusController : public QObject
{
    Q_OBJECT

public:
    // What decides the shown status, beside the user.
    enum class Reason {
        User,  // the user's own latest choice, made in this program
        Mqtt,  // the user's own latest choice, sent over MQTT
        Call,  // the status chosen for calls, during a call
        Slack, // the status Slack's own state asks for
    };
    Q_ENUM(Reason)

    // The outcome of the latest open of the light.
    enum class LightState {
        Unknown,       // nothing sent yet, or light updates are off
        Connected,     // opened and the colour written
        Absent,        // no light plugged in
        NotAccessible, // listed, but this user may not open it
        WriteFailed,   // opened, but the colour was not taken
    };
    Q_ENUM(LightState)

    // Builds the light device and the Slack publisher (both owned). The
    // statuses are those of the buttons; nothing is shown until the first
    // command.
    explicit StatusController(const StatusArray &statuses, QObject *parent = nullptr);
    ~StatusController() override;

    // --- Commands of the user ---------------------------------------------
    // Makes status `number` (1 to 3) the user's choice, made where `why`
    // says (User or Mqtt). False, and nothing done, while Slack updates are
    // paused by a rate limit.
    bool chooseStatus(int number, Reason why = Reason::User);
    // A colour picked by hand (User or Mqtt); an invalid colour (a cancelled
    // dialog) changes nothing but the tray's tool tip refresh.
    void pickColor(const QColor &color, Reason why = Reason::User);
    // The brightness slider's position (0 to 99).
    void setBrightness(int position);
    // "Update Light Color": on sends the current colour again.
    void setLightEnabled(bool enabled);
    // "Update Slack": off gives up on the status that has not arrived.
    void setSlackEnabled(bool enabled);
    // New statuses after a save; the shown status is not applied again.
    void setStatuses(const StatusArray &statuses);

    // --- Slack connection ------------------------------------------------
    // Slack is connected with `credentials`; an empty token is a connection
    // whose token is not usable (it did not decipher): every update then asks
    // the user to reconnect. A new connection turns Slack updates on; new
    // credentials for a connection leave them as the user set them.
    void connectSlack(const SlackCredentials &credentials);
    // No Slack connection any more: updates off, nothing waits.
    void disconnectSlack();
    // A token is on its way (the keyring has not answered yet): the latest
    // status shown meanwhile goes to Slack once connectSlack arrives.
    void setSlackExpected(bool expected);

    // --- Automatic sources -------------------------------------------------
    // The status shown during calls: 1 to 3, or 0 for "change nothing".
    void setCallStatus(int number);
    // Whether another program records from a microphone or streams from a
    // camera.
    void setInCall(bool inCall);
    // What Slack's own state asks for: status `number` (1 to 3, 0 for none)
    // and whether the user is in a Slack huddle, which counts as a call. A
    // status that differs from the last one Slack asked for is newer than
    // the user's choice; the same one again changes nothing.
    void setSlackState(int number, bool inHuddle);
    void setSlackStatus(int number) { setSlackState(number, slackHuddle); }
    // The follower's decision as the state above.
    void setSlackDecision(const SlackDecision &decision);
    void setSlackHuddle(bool inHuddle) { setSlackState(slackStatus, inHuddle); }
    // Whether the screen is locked or the machine is about to sleep: the
    // light goes off (with light updates on). Writes the light before
    // returning, so a caller may let the machine sleep then.
    void setAway(bool away);
    // A start with the screen perhaps locked: from now on the light gets
    // nothing until setAwayKnown(), so that it never lights up before the
    // lock is known. Reports due meanwhile are held; a change of away drops
    // those held before it.
    void holdLightUntilAwayKnown();
    // The away state is settled (setAway has been told it): the held reports
    // are written (only the off report while away). Nothing without a hold.
    void setAwayKnown();
    bool isLightHeld() const { return lightHeld; }

    // --- The light beyond the status --------------------------------------
    // A light was plugged in: it gets the colour last sent or tried.
    void lightPluggedIn();
    // A light went away: asks at once whether one is left.
    void lightUnplugged();
    // Writes the off report (as Nudora quits).
    void turnLightOff();

    // --- State -------------------------------------------------------------
    const StatusArray &statuses() const { return statusList; }
    // The status shown; with a colour picked by hand, the status chosen last
    // (its name stays on the label) and pickedColor() set.
    const Status &shownStatus() const { return shown; }
    // The number (1 to 3) of shownStatus(); 0 before the first command.
    int shownStatusNumber() const { return shownNumber; }
    // The colour the window is built around: the shown status's colour, or
    // the colour picked since.
    QColor baseColor() const { return base; }
    // What the preview shows: the base colour, dimmed by the slider.
    QColor previewColor() const { return preview; }
    int brightness() const { return brightnessPosition; }
    Reason reason() const { return shownReason; }
    bool isAway() const { return away; }
    // Whether a call is going on (setInCall), whoever decides the status.
    bool isInCall() const { return inCall; }
    LightState lightState() const { return light; }
    bool isSlackConnected() const { return slackConnected; }
    bool isSlackEnabled() const { return slackEnabled; }
    // Whether status changes are refused for a moment (Slack's rate limit).
    bool isSlackPaused() const { return pauseTimer.isActive(); }
    // When the pause ends; expired when there is none.
    QDeadlineTimer slackPausedUntil() const
    {
        return isSlackPaused() ? QDeadlineTimer(pauseTimer.remainingTime()) : QDeadlineTimer();
    }
    SlackStatusPublisher &slackPublisher() { return *publisher; }
    const SlackStatusPublisher &slackPublisher() const { return *publisher; }

    // How long status changes pause after a rate limit, whatever wait Slack
    // asked for (the publisher honours that wait).
    static constexpr std::chrono::milliseconds rateLimitPause{3000};

signals:
    // The shown status, its reason, the base or preview colour changed.
    void shownChanged();
    // setStatuses changed a name, colour or emoji.
    void statusesChanged();
    // isInCall() changed (the shown status may stay as it was).
    void inCallChanged(bool inCall);
    void brightnessChanged(int position);
    void lightStateChanged(StatusController::LightState state);
    void slackConnectionChanged(bool connected);
    void slackEnabledChanged(bool enabled);
    void slackPausedChanged(bool paused);
    // An update was due but no token is usable: the user must reconnect.
    // Always emitted queued, after the command that caused it has returned.
    void slackReconnectNeeded();

private slots:
    // The rate-limit pause is over (its timer, or a test that does not wait).
    void endSlackPause();

private:
    // How a new base colour reaches the light.
    enum class Paint {
        DimmedFirst, // a command of the user: the dimmed colour, then the base
        AtOnce,      // a source's decision: the base colour in one report
    };

    // Shows what the sources decide on now, if it differs from what shows;
    // a new status reaches Slack only with `publish`.
    void followSources(bool publish = true);
    // Starts or ends the call of the microphone, camera or huddle.
    void updateCall(bool publish);
    // Makes status `number` the shown one, in the colour `picked` by hand
    // or else its own: base colour and light. Slack is the caller's.
    void show(int number, const QColor &picked, Reason why, Paint paint);
    void applyBaseColor(const QColor &color, Paint paint = Paint::DimmedFirst);
    void showAdjusted(const QColor &color);
    void sendToLight(const QColor &color);
    void writeLight(const QColor &color);
    void setLightState(LightState state);
    void publishToSlack(const Status &status);
    void pauseSlack();

    StatusArray statusList;
    Status shown;
    int shownNumber = 0;
    // The colour picked by hand that shows; invalid while the status's shows.
    QColor shownPicked;
    Reason shownReason = Reason::User;
    // The user's latest own choice: a status number and a colour picked by
    // hand since, and whether it was made during the present call.
    int userChoice = 1;
    Reason userChoiceReason = Reason::User;
    QColor userPickedColor;
    bool userChoseDuringCall = false;
    int callStatus = 0;
    // A call of any source is going on.
    bool inCall = false;
    bool deviceCall = false;
    bool slackHuddle = false;
    // The status Slack's state asks for (0 for none), and whether it was
    // asked for after the user's latest choice.
    int slackStatus = 0;
    bool slackIsNewer = false;
    bool away = false;

    QColor base;
    QColor preview;
    // The slider's position; the form starts it at 0.
    int brightnessPosition = 0;
    // The colour last sent, or tried, to the light; a light plugged in (or
    // the return from away) gets it.
    QColor lightColor;
    bool lightEnabled = true;
    // Between holdLightUntilAwayKnown() and setAwayKnown().
    bool lightHeld = false;
    QList<QColor> heldReports;
    LightState light = LightState::Unknown;
    std::unique_ptr<LightDevice> device;

    bool slackConnected = false;
    bool slackEnabled = false;
    bool slackExpected = false;
    // A status was shown while the token was on its way.
    bool slackOwed = false;
    SlackStatusPublisher *publisher = nullptr;
    QTimer pauseTimer;
};
