#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real PulseAudio daemon of the test's own: its runtime folder, home and
// socket in a temporary folder; a null output "speaker" (whose monitor is
// "speaker.monitor") and a null microphone "mic"; anonymous clients allowed.
// The constructor points this process's client library and its children
// (PULSE_SERVER, PULSE_COOKIE) at it; start() runs it, kill() ends it at
// once, as a crash does, and start() runs it again on the same socket.
class SoundServer
{
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    // Runs the daemon and waits until it takes clients; false if it does not.
    bool start();
    void kill();

    // The number of recordings (source outputs) the server has now.
    int recordingCount() const;

private:
    QTemporaryDir root;
    QProcess daemon;
};

// A recording by parecord from a source of the server ("mic",
// "speaker.monitor"), until it is destroyed or stop() is called. Each of
// `properties` ("key=value") is set on the stream; they override the
// client's own (application.process.id, for one).
class Recording
{
public:
    explicit Recording(const QString &source, const QStringList &properties = {});
    ~Recording();
    Recording(const Recording &) = delete;
    Recording &operator=(const Recording &) = delete;

    void stop();

private:
    QProcess parecord;
};
