// CameraWatcher against real processes: nodes are files in a temporary
// folder, used by a second process (nodeuser) that holds one open or maps it.

#include "presence/camerawatcher.h"

#include "nodeuserprocess.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Generous: the watcher finds a late mapping at its follow-up checks.
constexpr int timeout = NodeUser::timeout;

} // namespace

class TestCameraWatcher : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        for (const char *name : {"video0", "video1"})
            QVERIFY(makeNode(QLatin1String(name)));
        // Not a camera node: a program mapping it is no call.
        QVERIFY(makeNode(QStringLiteral("media0")));
    }

    void cleanup() { folder.reset(); }

    // Holding a node open, as a device monitor does, is no call; mapping one
    // is, until the program closes it.
    void holdingIsNoCallStreamingIs()
    {
        CameraWatcher watcher(folder->path());
        QSignalSpy changes(&watcher, &CameraWatcher::inUseChanged);
        watcher.start();
        QVERIFY(!watcher.isInUse());

        NodeUser holder(node(QStringLiteral("video0")), {QStringLiteral("hold")});
        QVERIFY(holder.waitReady());
        // Maps late: found by a follow-up check, not by its open.
        NodeUser streamer(node(QStringLiteral("video1")),
                          {QStringLiteral("stream"), QStringLiteral("700")});
        QVERIFY(streamer.waitReady());
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isInUse(), timeout);

        streamer.end();
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.isInUse(), timeout);
        // The holder still holds its node open; the check at the close saw it.
        QCOMPARE(changes.count(), 2);
    }

    void streamingBeforeStartIsSeenAtStart()
    {
        NodeUser streamer(node(QStringLiteral("video0")), {QStringLiteral("stream")});
        QVERIFY(streamer.waitReady());
        CameraWatcher watcher(folder->path());
        watcher.start();
        QVERIFY(watcher.isInUse());
        watcher.stop();
        QVERIFY(!watcher.isInUse());
    }

    // A node that appears after the start (a camera plugged in) is watched.
    void cameraPluggedInLater()
    {
        CameraWatcher watcher(folder->path());
        watcher.start();
        QVERIFY(makeNode(QStringLiteral("video7")));
        QCoreApplication::processEvents();
        NodeUser streamer(node(QStringLiteral("video7")), {QStringLiteral("stream")});
        QVERIFY(streamer.waitReady());
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isInUse(), timeout);
        streamer.end();
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.isInUse(), timeout);
    }

    void otherNodesAreNoCameras()
    {
        CameraWatcher watcher(folder->path());
        QSignalSpy changes(&watcher, &CameraWatcher::inUseChanged);
        watcher.start();
        NodeUser other(node(QStringLiteral("media0")), {QStringLiteral("stream")});
        QVERIFY(other.waitReady());
        // A camera streamed afterwards is seen, so the other one was checked.
        NodeUser streamer(node(QStringLiteral("video1")), {QStringLiteral("stream")});
        QVERIFY(streamer.waitReady());
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isInUse(), timeout);
        // The other node is still mapped: it does not count.
        streamer.end();
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.isInUse(), timeout);
        QCOMPARE(changes.count(), 2);
    }

private:
    QString node(const QString &name) const { return folder->filePath(name); }

    bool makeNode(const QString &name) const
    {
        QFile file(node(name));
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, '\0')) == 4096;
    }

    std::unique_ptr<QTemporaryDir> folder;
};

QTEST_GUILESS_MAIN(TestCameraWatcher)
#include "tst_camerawatcher.moc"
