#pragma once

#include <QObject>

#include <chrono>

class QTimer;

// Tells the window when a status light is plugged in or unplugged, from the
// system's device events, without polling. A platform back-end reports every
// raw event about a light through notePlugIn() / noteUnplug(); this class
// settles them: a plug-in becomes lightPluggedIn() once no event has followed
// for settleTime (a light comes up as several events, and a bouncing
// cable must end in one state), an unplug becomes lightUnplugged() at once.
// The settle timer is armed only while a plug-in settles: an idle watcher arms
// no timer.
//
// Back-ends: lightwatcher_linux.cpp (udev), lightwatcher_win.cpp;
// each defines createLightWatcher(). Elsewhere the watcher stays silent and a
// light is picked up with the next colour, as LightDevice reopens it for every
// report.
class LightWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds settleTime{200};

    explicit LightWatcher(QObject *parent = nullptr);

signals:
    // A light was plugged in and has settled.
    void lightPluggedIn();
    // A light of this kind went away; another one may still be attached.
    void lightUnplugged();

protected:
    void notePlugIn();
    void noteUnplug();

private:
    QTimer *settleTimer;
};

// The watcher of this system, a child of parent. When the system's device
// events cannot be read, a silent watcher (the reason is logged).
LightWatcher *createLightWatcher(QObject *parent);
