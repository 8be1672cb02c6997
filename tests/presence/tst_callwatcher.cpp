// CallWatcher joining a real microphone watcher (a PulseAudio daemon of the
// test's own, parecord) and a real camera watcher (nodes in a temporary
// folder, the nodeuser program).

#include "presence/callwatcher.h"

#include "presence/camerawatcher.h"
#include "presence/microphonewatcher.h"

#include "nodeuserprocess.h"
#include "soundserver.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestCallWatcher : public QObject
{
    Q_OBJECT

private slots:
    // A call lasts from the first device in use to the last one stopped;
    // stopping the watcher ends it, starting it again finds it.
    void callSpansEveryDevice()
    {
        SoundServer server;
        QVERIFY(server.start());
        QTemporaryDir nodes;
        QFile node(nodes.filePath(QStringLiteral("video0")));
        QVERIFY(node.open(QIODevice::WriteOnly) && node.write(QByteArray(4096, '\0')) == 4096);
        node.close();

        auto *microphone = new MicrophoneWatcher(std::chrono::milliseconds(300));
        auto *camera = new CameraWatcher(nodes.path());
        CallWatcher watcher({microphone, camera});
        QSignalSpy changes(&watcher, &CallWatcher::inCallChanged);
        QVERIFY(!watcher.isRunning());
        watcher.start();
        QVERIFY(watcher.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(microphone->isConnected(), NodeUser::timeout);
        QVERIFY(!watcher.isInCall());

        auto recording = std::make_unique<Recording>(QStringLiteral("mic"));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isInCall(), NodeUser::timeout);
        NodeUser video(node.fileName(), {QStringLiteral("stream")});
        QVERIFY(video.waitReady());
        QTRY_VERIFY_WITH_TIMEOUT(camera->isInUse(), NodeUser::timeout);
        recording.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!microphone->isInUse(), NodeUser::timeout);
        QVERIFY(watcher.isInCall());

        watcher.stop();
        QVERIFY(!watcher.isInCall());
        watcher.start();
        QVERIFY(watcher.isInCall());
        video.end();
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.isInCall(), NodeUser::timeout);

        QCOMPARE(changes.count(), 4);
        const QList<bool> expected{true, false, true, false};
        for (int i = 0; i < changes.count(); ++i)
            QCOMPARE(changes.at(i).at(0).toBool(), expected.at(i));
    }
};

QTEST_GUILESS_MAIN(TestCallWatcher)
#include "tst_callwatcher.moc"
