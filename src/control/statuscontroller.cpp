#include "control/statuscontroller.h"

#include "control/brightness.h"
#include "device/lightdevice.h"
#include "slack/slackstatuspublisher.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcStatus, "nudora.status")

StatusController::StatusController(const StatusArray &statuses, QObject *parent)
    : QObject(parent)
    , statusList(statuses)
    , device(std::make_unique<LightDevice>())
    , publisher(new SlackStatusPublisher(this))
{
    connect(device.get(), &LightDevice::deviceConnected, this,
            [this] { setLightState(LightState::Connected); });
    connect(device.get(), &LightDevice::noDeviceConnected, this,
            [this] { setLightState(LightState::Absent); });
    connect(device.get(), &LightDevice::deviceNotAccessible, this,
            [this] { setLightState(LightState::NotAccessible); });
    connect(publisher, &SlackStatusPublisher::rateLimited, this, &StatusController::pauseSlack);
    pauseTimer.setSingleShot(true);
    connect(&pauseTimer, &QTimer::timeout, this, &StatusController::endSlackPause);
}

StatusController::~StatusController() = default;

bool StatusController::chooseStatus(int number, Reason why)
{
    Q_ASSERT(number >= 1 && number <= 3);
    Q_ASSERT(why == Reason::User || why == Reason::Mqtt);
    if (isSlackPaused())
        return false;
    userChoice = number;
    userChoiceReason = why;
    userPickedColor = QColor();
    userChoseDuringCall = inCall;
    slackIsNewer = false;
    show(number, QColor(), why, Paint::DimmedFirst);
    publishToSlack(shown);
    return true;
}

void StatusController::pickColor(const QColor &color, Reason why)
{
    Q_ASSERT(why == Reason::User || why == Reason::Mqtt);
    // The status whose name stays on the label is part of the choice: during
    // a call, the call's.
    if (color.isValid()) {
        if (shownNumber != 0)
            userChoice = shownNumber;
        userPickedColor = color;
        userChoseDuringCall = inCall;
        slackIsNewer = false;
        userChoiceReason = why;
        shownReason = why;
        shownPicked = color;
    }
    applyBaseColor(color);
}

void StatusController::setBrightness(int position)
{
    if (position == brightnessPosition)
        return;
    brightnessPosition = position;
    emit brightnessChanged(position);
    if (const std::optional<QColor> dimmed = Brightness::adjusted(base, position))
        showAdjusted(*dimmed);
}

void StatusController::setLightEnabled(bool enabled)
{
    lightEnabled = enabled;
    if (enabled)
        applyBaseColor(base);
    else
        setLightState(LightState::Unknown);
}

void StatusController::setSlackEnabled(bool enabled)
{
    if (enabled == slackEnabled)
        return;
    slackEnabled = enabled;
    if (!enabled)
        publisher->cancel();
    emit slackEnabledChanged(enabled);
}

void StatusController::setStatuses(const StatusArray &statuses)
{
    const bool changed = !std::equal(
        statuses.begin(), statuses.end(), statusList.begin(), [](const Status &a, const Status &b) {
            return a.name == b.name && a.color == b.color && a.slackEmoji == b.slackEmoji;
        });
    statusList = statuses;
    if (changed)
        emit statusesChanged();
}

void StatusController::connectSlack(const SlackCredentials &credentials)
{
    publisher->setCredentials(credentials);
    const bool owed = slackOwed;
    slackExpected = false;
    slackOwed = false;
    if (slackConnected)
        return;
    slackConnected = true;
    emit slackConnectionChanged(true);
    setSlackEnabled(true);
    if (owed && shownNumber != 0)
        publishToSlack(shown);
}

void StatusController::setSlackExpected(bool expected)
{
    slackExpected = expected && !slackConnected;
    if (!slackExpected)
        slackOwed = false;
}

void StatusController::disconnectSlack()
{
    setSlackEnabled(false);
    slackExpected = false;
    slackOwed = false;
    publisher->setCredentials(SlackCredentials());
    if (slackConnected) {
        slackConnected = false;
        emit slackConnectionChanged(false);
    }
}

void StatusController::setCallStatus(int number)
{
    Q_ASSERT(number >= 0 && number <= 3);
    callStatus = number;
    followSources();
}

void StatusController::setInCall(bool nowInCall)
{
    if (nowInCall == deviceCall)
        return;
    deviceCall = nowInCall;
    updateCall(true);
}

void StatusController::setSlackState(int number, bool inHuddle)
{
    Q_ASSERT(number >= 0 && number <= 3);
    if (number == slackStatus && inHuddle == slackHuddle)
        return;
    if (number != slackStatus) {
        slackStatus = number;
        slackIsNewer = number != 0;
    }
    slackHuddle = inHuddle;
    updateCall(false);
}

void StatusController::setSlackDecision(const SlackDecision &decision)
{
    setSlackState(decision.kind == SlackDecision::Status ? decision.status : 0,
                  decision.kind == SlackDecision::Huddle);
}

void StatusController::updateCall(bool publish)
{
    const bool nowInCall = deviceCall || slackHuddle;
    const bool callChanged = nowInCall != inCall;
    if (callChanged) {
        inCall = nowInCall;
        userChoseDuringCall = false;
    }
    followSources(publish);
    if (callChanged)
        emit inCallChanged(inCall);
}

void StatusController::setAway(bool nowAway)
{
    if (nowAway == away)
        return;
    away = nowAway;
    // What was held before is out of date now.
    heldReports.clear();
    if (lightEnabled && away)
        writeLight(Qt::black);
    else if (lightEnabled && lightColor.isValid())
        writeLight(lightColor);
    emit shownChanged();
}

void StatusController::holdLightUntilAwayKnown()
{
    lightHeld = true;
}

void StatusController::setAwayKnown()
{
    if (!lightHeld)
        return;
    lightHeld = false;
    const QList<QColor> held = std::exchange(heldReports, {});
    for (const QColor &color : held)
        writeLight(color);
}

void StatusController::lightPluggedIn()
{
    if (lightEnabled && away)
        writeLight(Qt::black);
    else if (lightEnabled && lightColor.isValid())
        writeLight(lightColor);
}

// A light that cannot be opened now is taken for the one that went away,
// which sysfs may still list for a moment.
void StatusController::lightUnplugged()
{
    if (lightEnabled && !device->reconnect())
        setLightState(LightState::Absent);
}

// Even while held: the light must not stay lit after Nudora.
void StatusController::turnLightOff()
{
    lightHeld = false;
    heldReports.clear();
    writeLight(Qt::black);
}

void StatusController::followSources(bool publish)
{
    // Before the first status nothing shows that a source could change.
    if (shownNumber == 0)
        return;
    const bool callDecides = inCall && callStatus != 0 && !userChoseDuringCall;
    const bool slackDecides = !callDecides && slackStatus != 0 && slackIsNewer;
    int number = userChoice;
    QColor picked = userPickedColor;
    Reason why = userChoiceReason;
    if (callDecides) {
        number = callStatus;
        picked = QColor();
        why = Reason::Call;
    } else if (slackDecides) {
        number = slackStatus;
        picked = QColor();
        why = Reason::Slack;
    }
    if (number != shownNumber || picked != shownPicked) {
        const bool newStatus = number != shownNumber;
        show(number, picked, why, Paint::AtOnce);
        // What Slack itself shows is not written back.
        if (newStatus && publish && why != Reason::Slack)
            publishToSlack(shown);
    } else if (why != shownReason) {
        shownReason = why;
        emit shownChanged();
    }
}

void StatusController::show(int number, const QColor &picked, Reason why, Paint paint)
{
    shownNumber = number;
    shown = statusList[std::size_t(number - 1)];
    shownPicked = picked;
    shownReason = why;
    applyBaseColor(picked.isValid() ? picked : shown.color, paint);
}

// The light ends with the base colour and the slider moves to its place. With
// DimmedFirst, a move of the slider previews and sends the dimmed colour
// first; AtOnce previews it the same but sends only the base colour.
void StatusController::applyBaseColor(const QColor &color, Paint paint)
{
    if (!color.isValid()) {
        emit shownChanged();
        return;
    }
    base = color;
    preview = color;
    const int position = Brightness::positionFor(color);
    if (paint == Paint::AtOnce && position != brightnessPosition) {
        brightnessPosition = position;
        emit brightnessChanged(position);
        if (const std::optional<QColor> dimmed = Brightness::adjusted(color, position))
            preview = *dimmed;
    }
    emit shownChanged();
    setBrightness(position);
    if (lightEnabled)
        sendToLight(color);
}

void StatusController::showAdjusted(const QColor &color)
{
    preview = color;
    emit shownChanged();
    if (lightEnabled)
        sendToLight(color);
}

// While away the colour is only kept: the light shows it on return.
void StatusController::sendToLight(const QColor &color)
{
    lightColor = color.toRgb();
    if (!away)
        writeLight(lightColor);
}

void StatusController::writeLight(const QColor &color)
{
    const QColor rgb = color.toRgb();
    // A repeat (a light plugged in meanwhile) is held once.
    if (lightHeld) {
        if (heldReports.isEmpty() || heldReports.constLast() != rgb)
            heldReports.append(rgb);
        return;
    }
    const int written = device->setColor(static_cast<unsigned char>(rgb.red()),
                                         static_cast<unsigned char>(rgb.green()),
                                         static_cast<unsigned char>(rgb.blue()), 0);
    // A light that did not open has its state from the device's signals;
    // the device logs each failure.
    if (written < 0 && light == LightState::Connected)
        setLightState(LightState::WriteFailed);
}

void StatusController::setLightState(LightState state)
{
    light = state;
    emit lightStateChanged(state);
}

void StatusController::publishToSlack(const Status &status)
{
    if (!slackEnabled) {
        slackOwed = slackExpected;
        return;
    }
    if (publisher->credentials().token.isEmpty()) {
        qCWarning(lcStatus) << "No usable Slack token: the status is not sent to Slack";
        QMetaObject::invokeMethod(this, &StatusController::slackReconnectNeeded,
                                  Qt::QueuedConnection);
        return;
    }
    publisher->publish(status);
}

void StatusController::pauseSlack()
{
    const bool wasPaused = isSlackPaused();
    pauseTimer.start(rateLimitPause);
    if (!wasPaused)
        emit slackPausedChanged(true);
}

void StatusController::endSlackPause()
{
    pauseTimer.stop();
    emit slackPausedChanged(false);
}
