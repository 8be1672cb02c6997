#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// gnome-keyring-daemon's secrets component on the test's session bus (a
// private one: ctest runs such tests with dbus-run-session and
// support/privatesessionbus.conf, which starts no service on demand), with a
// home and runtime folder of its own; its login keyring is created and
// unlocked with a password given on stdin. Started again, it finds the same
// keyring. Ended (and stopped processes continued) when destroyed.
class KeyringDaemon
{
public:
    ~KeyringDaemon();

    // Starts the daemon and waits for it on the bus.
    bool start();
    // Ends it and waits for its name to leave the bus; the keyring's files stay.
    void stop();
    // SIGSTOP and SIGCONT: a keyring that does not answer.
    void pause();
    void resume();

    static bool isOnBus();
    // Why the test cannot run here (a tool missing, no session bus); empty
    // when it can.
    static QString missingTool();
    // Whether the bus has no Secret Service of its own (never the user's).
    static bool busIsPrivate();
    // Runs secret-tool with the attributes QtKeychain writes for Nudora's
    // Slack entry (service "Nudora", key "slack"); its output. `input` goes
    // to its stdin (the secret, for "store").
    static QByteArray secretTool(const QString &command, const QStringList &extra = {},
                                 const QByteArray &input = QByteArray());

private:
    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcess daemon;
};
