#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Whether a screen saver on the session bus (org.freedesktop.ScreenSaver,
// org.gnome.ScreenSaver: the same interface under the desktop's name) is
// active at one object path: GetActive when it appears, then its
// ActiveChanged signal. One that goes away counts as inactive. It is never
// started for this: a desktop without one leaves the object silent but for
// settled().
class ScreenSaverWatcher : public QObject
{
    Q_OBJECT

public:
    // service is also the interface; path is the object.
    ScreenSaverWatcher(const QDBusConnection &sessionBus, const QString &service,
                       const QString &path, QObject *parent = nullptr);

    bool isActive() const { return active; }

signals:
    // The screen saver answered: its state is known from now on.
    void found();
    void activeChanged(bool active);
    // Emitted once, never from the constructor: the first question had its
    // answer, the state (after found() and activeChanged()) or none.
    void settled();

private slots:
    void onActiveChanged(bool isNowActive);

private:
    void readActive();
    void setActive(bool isNowActive);
    void settle();

    QDBusConnection bus;
    QString service;
    QString path;
    bool active = false;
    bool isSettled = false;
};
