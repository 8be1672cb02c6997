#pragma once

#include <QList>
#include <QObject>

class CallSource;

// Tells whether the user is in a call: another program records from a real
// microphone or streams from a camera. The platform's sources report the
// devices; this class joins them: inCallChanged(true) when the first source
// sees a device in use, inCallChanged(false) when the last one stops.
//
// A new watcher is stopped and reports nothing: its sources (and the sound
// server's client library) are set going by start() and dropped by stop();
// stopping during a call reports inCallChanged(false).
//
// Sources: Linux, the sound server (MicrophoneWatcher) and the V4L2 nodes
// under /dev (CameraWatcher); Windows, the capability access manager's
// consent store (ConsentStoreWatcher). Elsewhere there are none and the
// watcher never reports a call.
class CallWatcher : public QObject
{
    Q_OBJECT

public:
    // The platform's sources.
    explicit CallWatcher(QObject *parent = nullptr);
    // The given sources, which the watcher takes as its children.
    CallWatcher(const QList<CallSource *> &watched, QObject *parent = nullptr);

    bool isRunning() const { return running; }
    bool isInCall() const { return inCall; }

public slots:
    void start();
    void stop();

signals:
    // Emitted only on a change.
    void inCallChanged(bool inCall);

private:
    void adopt(const QList<CallSource *> &newSources);
    void update();

    QList<CallSource *> sources;
    bool running = false;
    bool inCall = false;
};
