#pragma once

#include "presence/callsource.h"

#include <QHash>
#include <QString>

#include <chrono>

class QSocketNotifier;
class QTimer;

// Tells whether another process streams from a camera: a V4L2 node
// (video<N>) in the folder of device nodes, default /dev.
//
// Streaming is told apart from holding a node open (as PipeWire's device
// monitor does to list formats) by the buffers: a process streams from a
// node while it holds the node open and has it mapped (/proc/<pid>/fd and
// /proc/<pid>/maps). Only processes whose /proc entries this user may read
// are seen, which covers the user's own programs.
//
// Event-driven through inotify: the folder for nodes that appear (a camera
// plugged in later), change their permissions or go away, each node for its
// opens and closes. A close is checked at once. A mapping raises no event,
// so an open is followed by checks at followUpOffsets after it (a
// program maps its buffers soon after it opens the node); after the last one
// the watcher sleeps until the next event. A program that starts streaming
// later than that on a node it opened long before is seen at the next open
// or close of a camera node.
class CameraWatcher : public CallSource
{
    Q_OBJECT

public:
    // Offsets from the last open of a node at which the watcher checks again.
    static constexpr std::chrono::milliseconds followUpOffsets[] = {
        std::chrono::milliseconds(250), std::chrono::seconds(1), std::chrono::seconds(3),
        std::chrono::seconds(10), std::chrono::seconds(30)};

    explicit CameraWatcher(const QString &nodeFolder = QStringLiteral("/dev"),
                           QObject *parent = nullptr);
    ~CameraWatcher() override;

    void start() override;
    void stop() override;

private:
    void readEvents();
    void watchNode(const QString &name);
    void followUp();
    void check();

    const QString folder;
    QString canonicalFolder;
    int inotifyFd = -1;
    QSocketNotifier *notifier = nullptr;
    int folderWatch = -1;
    // inotify watch → the node's canonical path.
    QHash<int, QString> nodes;
    QTimer *followUpTimer;
    int followUpStep = 0;
};
