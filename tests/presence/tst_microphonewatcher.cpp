// MicrophoneWatcher against a real PulseAudio daemon of the test's own, with
// parecord (and a level meter of our own) as the programs that record.

#include "presence/microphonewatcher.h"

#include "soundserver.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr int timeout = 30000;
// Short, so that the test sees a reconnection; the application waits a minute.
constexpr std::chrono::milliseconds reconnectDelay{300};

// A level meter on a source, as a volume control opens one.
class PeakMeter
{
public:
    explicit PeakMeter(const QString &source)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(NUDORA_PEAKMETER_PROGRAM), {source});
    }
    ~PeakMeter()
    {
        process.kill();
        process.waitForFinished(timeout);
    }
    bool waitReady()
    {
        return process.waitForReadyRead(timeout) && process.readLine() == "ready\n";
    }

private:
    QProcess process;
};

} // namespace

class TestMicrophoneWatcher : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        server = std::make_unique<SoundServer>();
        QVERIFY(server->start());
    }

    void cleanup() { server.reset(); }

    void recordingIsACall()
    {
        MicrophoneWatcher watcher(reconnectDelay);
        QSignalSpy changes(&watcher, &MicrophoneWatcher::inUseChanged);
        watcher.start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isConnected(), timeout);
        QVERIFY(!watcher.isInUse());

        Recording call(QStringLiteral("mic"));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isInUse(), timeout);
        call.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.isInUse(), timeout);
        QCOMPARE(changes.count(), 2);

        // A watcher started during a recording finds it; stopping ends it.
        Recording second(QStringLiteral("mic"));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isInUse(), timeout);
        watcher.stop();
        QVERIFY(!watcher.isInUse());
        watcher.start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isInUse(), timeout);
    }

    // Recordings that are no call: each runs on while a call starts and ends,
    // and the watcher must end the call all the same.
    void recordingsThatAreNoCall_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the monitor of an output") << QStringLiteral("monitor");
        QTest::newRow("a level meter on the microphone") << QStringLiteral("meter");
        // As Nudora's own recordings (a level meter of its window) would be.
        QTest::newRow("a recording of this process") << QStringLiteral("own");
    }

    void recordingsThatAreNoCall()
    {
        QFETCH(QString, kind);
        MicrophoneWatcher watcher(reconnectDelay);
        watcher.start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isConnected(), timeout);

        std::unique_ptr<Recording> other;
        std::unique_ptr<PeakMeter> meter;
        if (kind == QLatin1String("monitor")) {
            other = std::make_unique<Recording>(QStringLiteral("speaker.monitor"));
        } else if (kind == QLatin1String("own")) {
            other = std::make_unique<Recording>(
                QStringLiteral("mic"),
                QStringList{QStringLiteral("application.process.id=") +
                            QString::number(QCoreApplication::applicationPid())});
        } else {
            meter = std::make_unique<PeakMeter>(QStringLiteral("mic"));
            QVERIFY(meter->waitReady());
        }
        QTRY_COMPARE_WITH_TIMEOUT(server->recordingCount(), 1, timeout);
        QSignalSpy changes(&watcher, &MicrophoneWatcher::inUseChanged);

        Recording call(QStringLiteral("mic"));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isInUse(), timeout);
        call.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.isInUse(), timeout);
        QCOMPARE(server->recordingCount(), 1);
        QCOMPARE(changes.count(), 2);
    }

    // The server crashes during a call and comes back: the call ends, the
    // watcher connects again by itself and sees the next recording.
    void serverRestartedDuringACall()
    {
        MicrophoneWatcher watcher(reconnectDelay);
        watcher.start();
        Recording call(QStringLiteral("mic"));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isInUse(), timeout);

        server->kill();
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.isConnected(), timeout);
        QVERIFY(!watcher.isInUse());

        QVERIFY(server->start());
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isConnected(), timeout);
        QVERIFY(!watcher.isInUse());
        Recording next(QStringLiteral("mic"));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isInUse(), timeout);
    }

    // No server at the start: nothing is in use, and the watcher connects
    // once the server appears.
    void serverStartedLater()
    {
        server->kill();
        MicrophoneWatcher watcher(reconnectDelay);
        watcher.start();
        QVERIFY(!watcher.isConnected());
        QVERIFY(server->start());
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isConnected(), timeout);
        Recording call(QStringLiteral("mic"));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isInUse(), timeout);
    }

private:
    std::unique_ptr<SoundServer> server;
};

QTEST_GUILESS_MAIN(TestMicrophoneWatcher)
#include "tst_microphonewatcher.moc"
