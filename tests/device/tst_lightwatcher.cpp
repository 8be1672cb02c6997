// LightWatcher's settling of raw device events, driven by a back-end stand-in
// that reports the events a test scripts.

#include "device/lightwatcher.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int settleMs = static_cast<int>(LightWatcher::settleTime.count());
class ScriptedWatcher : public LightWatcher
{
public:
    using LightWatcher::LightWatcher;

    // '+' a plug-in, '-' an unplug, reported at once one after the other.
    void play(const QString &events)
    {
        for (const QChar event : events) {
            if (event == QLatin1Char('+'))
                notePlugIn();
            else
                noteUnplug();
        }
    }
    bool settling() const { return findChild<QTimer *>()->isActive(); }
};

} // namespace

class TestLightWatcher : public QObject
{
    Q_OBJECT

private slots:
    void eventsSettleIntoOneState_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<int>("unplugs");
        QTest::addColumn<int>("plugIns");
        QTest::newRow("plug-in") << "+" << 0 << 1;
        QTest::newRow("unplug") << "-" << 1 << 0;
        QTest::newRow("several events of one plug-in") << "+++" << 0 << 1;
        QTest::newRow("bouncing cable, ends plugged in") << "+-+-+" << 2 << 1;
        QTest::newRow("bouncing cable, ends unplugged") << "+-+-" << 2 << 0;
        QTest::newRow("unplug, then plug-in") << "-+" << 1 << 1;
    }

    void eventsSettleIntoOneState()
    {
        QFETCH(QString, events);
        QFETCH(int, unplugs);
        QFETCH(int, plugIns);
        ScriptedWatcher watcher;
        QSignalSpy pluggedIn(&watcher, &LightWatcher::lightPluggedIn);
        QSignalSpy unplugged(&watcher, &LightWatcher::lightUnplugged);

        watcher.play(events);

        // Unplugs are told at once, plug-ins only after the settle time.
        QCOMPARE(unplugged.count(), unplugs);
        QCOMPARE(pluggedIn.count(), 0);
        QCOMPARE(watcher.settling(), plugIns > 0);
        if (plugIns > 0)
            QVERIFY(pluggedIn.wait(settleMs * 10));
        else
            QTest::qWait(settleMs * 2);
        QCOMPARE(pluggedIn.count(), plugIns);
        QCOMPARE(unplugged.count(), unplugs);
        // Settled: no timer stays armed.
        QVERIFY(!watcher.settling());
    }

    // Plug-ins that come a part of the settle time apart: each one starts the
    // settle time again, so the one signal comes a whole settle time after the
    // last. The events are sent by a timer of the test's own, which comes due
    // before the settle timer however late the event loop runs, so a busy
    // machine cannot tell the two apart.
    void laterPlugInStartsTheSettleTimeAgain()
    {
        constexpr int plugIns = 3;
        ScriptedWatcher watcher;
        QSignalSpy pluggedIn(&watcher, &LightWatcher::lightPluggedIn);
        QElapsedTimer sinceLastPlugIn;
        int sent = 0;
        qint64 settledAfter = -1;
        int sentWhenSettled = -1;
        connect(&watcher, &LightWatcher::lightPluggedIn, this, [&] {
            settledAfter = sinceLastPlugIn.elapsed();
            sentWhenSettled = sent;
        });
        QTimer nextPlugIn;
        nextPlugIn.setTimerType(Qt::PreciseTimer);
        nextPlugIn.setInterval(settleMs * 6 / 10);
        connect(&nextPlugIn, &QTimer::timeout, this, [&] {
            sinceLastPlugIn.start();
            watcher.play(QStringLiteral("+"));
            if (++sent == plugIns)
                nextPlugIn.stop();
        });
        nextPlugIn.start();

        QVERIFY(pluggedIn.wait(settleMs * 50));
        QCOMPARE(sentWhenSettled, plugIns);
        QVERIFY2(
            settledAfter >= settleMs,
            qPrintable(QStringLiteral("settled %1 ms after the last plug-in").arg(settledAfter)));
        QTest::qWait(settleMs * 2);
        QCOMPARE(pluggedIn.count(), 1);
    }

    void theSystemWatcherIsIdleAndOwnedByItsParent()
    {
        QObject owner;
        LightWatcher *watcher = createLightWatcher(&owner);
        QVERIFY(watcher);
        QCOMPARE(watcher->parent(), &owner);
        QVERIFY(!watcher->findChild<QTimer *>()->isActive());
    }
};

QTEST_GUILESS_MAIN(TestLightWatcher)
#include "tst_lightwatcher.moc"
