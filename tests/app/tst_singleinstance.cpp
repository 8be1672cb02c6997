// One Nudora per user, with real processes: a later start hands its request to
// the running one (whose light is the hidapi fake) and prints the answer; bad
// arguments change nothing; two starts racing give one instance that carries
// out both requests; a start that needs no window builds none; a lock file
// that cannot be read is stale, one that cannot be made is an error; the
// signals that end a session quit the instance as its Quit command does.

#include "nudoraprocess.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QByteArray green = NudoraProcesses::reportOf(0, 255, 0);
const QByteArray yellow = NudoraProcesses::reportOf(255, 255, 0);
const QByteArray red = NudoraProcesses::reportOf(255, 0, 0);
const QByteArray off = NudoraProcesses::reportOf(0, 0, 0);

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<NudoraProcesses> nudora;
    std::unique_ptr<QProcess> runner;
    QByteArray runnerOutput;

    QList<QByteArray> runnerReports() { return NudoraProcesses::reports(*runner, &runnerOutput); }

private slots:
    void init()
    {
        nudora = std::make_unique<NudoraProcesses>();
        QVERIFY(nudora->isValid());
        runnerOutput.clear();
    }

    void cleanup()
    {
        if (runner)
            NudoraProcesses::stop(*runner);
        runner.reset();
        nudora.reset();
    }

    // With no Nudora running: nothing starts, nothing is written.
    void withoutInstance_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("status 7") << QStringList{"--status", "7"} << 2 << ""
                                  << "numbered 1 to 3";
        QTest::newRow("unknown name") << QStringList{"--status", "Lunch"} << 2 << ""
                                      << "no status called \"Lunch\"";
        QTest::newRow("bad colour") << QStringList{"--color", "orange"} << 2 << ""
                                    << "#rrggbb";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                        << "bogus";
        QTest::newRow("two requests") << QStringList{"--current", "--quit"} << 2 << ""
                                      << "only one";
        QTest::newRow("current") << QStringList{"--current"} << 1 << ""
                                 << "not running";
        QTest::newRow("quit") << QStringList{"--quit"} << 0 << ""
                              << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--status <N|NAME>"
                              << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "Nudora 0.0.0"
                                 << "";
    }

    void withoutInstance()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const NudoraProcesses::Finished finished = nudora->run(arguments);
        QCOMPARE(finished.exitCode, exitCode);
        QVERIFY2(finished.out.contains(out), qPrintable(finished.out));
        QVERIFY2(finished.err.contains(err), qPrintable(finished.err));
        QVERIFY2(!finished.out.contains(QLatin1String("report")), "a light was painted");
        QVERIFY(QDir(nudora->settingsFolder()).isEmpty());
    }

    // A start that answers by itself or hands its request on builds no
    // QGuiApplication: on a platform that does not exist, one would abort.
    void laterStartsBuildNoWindow()
    {
        QProcessEnvironment noScreen;
        noScreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("nudora-no-platform"));
        const auto exitCodeOf = [this, &noScreen](const QStringList &arguments) {
            const std::unique_ptr<QProcess> later = nudora->start(arguments, noScreen);
            if (!later->waitForFinished(60000) || later->exitStatus() != QProcess::NormalExit)
                return -1;
            return later->exitCode();
        };
        QCOMPARE(exitCodeOf({"--current"}), 1);
        QCOMPARE(exitCodeOf({"--quit"}), 0);
        QCOMPARE(exitCodeOf({"--help"}), 0);

        runner = nudora->start({});
        QTRY_VERIFY_WITH_TIMEOUT(runnerReports().contains(green), 30000);
        QCOMPARE(exitCodeOf({"--status", "2"}), 0);
        QCOMPARE(exitCodeOf({"--status", "Lunch"}), 2);
        QCOMPARE(exitCodeOf({"--current"}), 0);
        QCOMPARE(exitCodeOf({}), 0);
        QTRY_COMPARE(runnerReports().last(), yellow);
        // The check can fail: the instance's own start builds the application.
        QCOMPARE(nudora->run({"--quit"}).exitCode, 0);
        QVERIFY(runner->waitForFinished(20000));
        QCOMPARE(exitCodeOf({}), -1);
    }

    void requestsReachRunningInstance()
    {
        runner = nudora->start({});
        // Start-up paints status 1.
        QTRY_VERIFY_WITH_TIMEOUT(runnerReports().contains(green), 30000);

        NudoraProcesses::Finished finished = nudora->run({"--status", "2"});
        QCOMPARE(finished.exitCode, 0);
        QCOMPARE(finished.out, QString());
        QTRY_COMPARE(runnerReports().last(), yellow);

        finished = nudora->run({"--current"});
        QCOMPARE(finished.exitCode, 0);
        QCOMPARE(finished.out, QStringLiteral("Busy\t#ffff00\n"));

        QCOMPARE(nudora->run({"--status", "DO NOT disturb"}).exitCode, 0);
        QTRY_COMPARE(runnerReports().last(), red);

        QCOMPARE(nudora->run({"--color", "#102030"}).exitCode, 0);
        QTRY_COMPARE(runnerReports().last(), NudoraProcesses::reportOf(0x10, 0x20, 0x30));
        QCOMPARE(nudora->run({"--current"}).out, QStringLiteral("Do Not Disturb\t#102030\n"));

        // A name the running instance does not know: refused, nothing sent.
        const int reportsBefore = runnerReports().size();
        finished = nudora->run({"--status", "Lunch"});
        QCOMPARE(finished.exitCode, 2);
        QVERIFY(finished.err.contains(QLatin1String("\"Do Not Disturb\"")));
        // A report would have been written before the reply; give the pipe time.
        QTest::qWait(200);
        QCOMPARE(runnerReports().size(), reportsBefore);

        // A plain second start shows the window and ends.
        QCOMPARE(nudora->run({}).exitCode, 0);
        QCOMPARE(runner->state(), QProcess::Running);

        finished = nudora->run({"--quit"});
        QCOMPARE(finished.exitCode, 0);
        QVERIFY(runner->waitForFinished(20000));
        QCOMPARE(runner->exitStatus(), QProcess::NormalExit);
        QCOMPARE(runner->exitCode(), 0);
        QCOMPARE(nudora->run({"--current"}).exitCode, 1);
    }

    // A stored token that does not decipher: the running Nudora asks the user
    // to reconnect only after it has answered, so a later start ends at once
    // with success, later requests are still answered while the box shows,
    // and closing the box (here: quitting under it) ends the run cleanly.
    void unusableTokenAnswersFirst()
    {
        QSettings(QDir(nudora->settingsFolder()).filePath(QStringLiteral("settings.ini")),
                  QSettings::IniFormat)
            .setValue(QStringLiteral("token"), QStringLiteral("bm90IGEgc3RvcmVkIHRva2Vu"));
        runner = nudora->start({});
        QTRY_VERIFY_WITH_TIMEOUT(runnerReports().contains(green), 30000);

        NudoraProcesses::Finished finished = nudora->run({"--status", "2"});
        QCOMPARE(finished.exitCode, 0);
        QTRY_COMPARE(runnerReports().last(), yellow);

        finished = nudora->run({"--current"});
        QCOMPARE(finished.exitCode, 0);
        QCOMPARE(finished.out, QStringLiteral("Busy\t#ffff00\n"));

        QCOMPARE(nudora->run({"--quit"}).exitCode, 0);
        QVERIFY(runner->waitForFinished(20000));
        QCOMPARE(runner->exitStatus(), QProcess::NormalExit);
        QCOMPARE(runner->exitCode(), 0);
    }

    // A name as long as a command line takes is refused like a short one; the
    // reply that echoes it still fits in one message.
    void longUnknownName()
    {
        runner = nudora->start({});
        QTRY_VERIFY_WITH_TIMEOUT(runnerReports().contains(green), 30000);
        const NudoraProcesses::Finished finished =
            nudora->run({QStringLiteral("--status"), QString(32700, QLatin1Char('x'))});
        QCOMPARE(finished.exitCode, 2);
        QVERIFY2(finished.err.contains(QLatin1String("no status called \"xxx")),
                 qPrintable(finished.err.left(200)));
        QVERIFY(finished.err.size() < 1000);
    }

    // A lock file left empty or with garbage (a crash while writing it, a
    // full disk) is stale: the next start does not wait for its holder.
    void unreadableLockIsStale_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x7f"
                                               "ELF\x02\x01\nnot a lock\n");
    }

    void unreadableLockIsStale()
    {
        QFETCH(QByteArray, contents);
        QFile lock(nudora->runtimeFolder() + QStringLiteral("/nudora.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(contents);
        lock.close();
        const NudoraProcesses::Finished finished = nudora->run({QStringLiteral("--current")});
        QCOMPARE(finished.exitCode, 1);
        QVERIFY2(finished.err.contains(QLatin1String("not running")), qPrintable(finished.err));

        runner = nudora->start({});
        QTRY_VERIFY_WITH_TIMEOUT(runnerReports().contains(green), 30000);
        QCOMPARE(nudora->run({QStringLiteral("--status"), QStringLiteral("2")}).exitCode, 0);
        QTRY_COMPARE(runnerReports().last(), yellow);
    }

    // Where no lock can be made (here a runtime folder whose path leaves no
    // room for the lock's name), nothing can tell whether Nudora runs: every
    // request fails with the reason, and no instance starts.
    void lockCannotBeMade_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("quit") << QStringList{"--quit"};
        QTest::newRow("status") << QStringList{"--status", "2"};
        QTest::newRow("show") << QStringList{};
    }

    void lockCannotBeMade()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        // Below PATH_MAX (4096) itself, but not with "/nudora.lock" after it.
        QString folder = base.path();
        while (folder.size() < 4086)
            folder += QLatin1Char('/') + QString(qMin(200, 4085 - folder.size()), QLatin1Char('r'));
        QCOMPARE(folder.size(), 4086);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));
        QProcessEnvironment runtime;
        runtime.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);

        const NudoraProcesses::Finished finished = nudora->run(arguments, runtime);
        QCOMPARE(finished.exitCode, 1);
        QVERIFY2(finished.err.contains(QLatin1String("cannot create its lock file")),
                 qPrintable(finished.err.right(300)));
        QVERIFY2(!finished.out.contains(QLatin1String("report")), "an instance started");
    }

    // The signals of a logout, a kill or a closed terminal quit Nudora as its
    // Quit command does: with the option on, the light is turned off.
    void endingSignalsQuit_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void endingSignalsQuit()
    {
        QFETCH(int, signalNumber);
        QFile settings(nudora->settingsFolder() + QStringLiteral("/settings.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nturnLightOffOnQuit=true\n");
        settings.close();
        runner = nudora->start({});
        QTRY_VERIFY_WITH_TIMEOUT(runnerReports().contains(green), 30000);
        // Listening comes after the first paint; once a request is answered
        // the event loop runs and the signals are caught.
        QCOMPARE(nudora->run({QStringLiteral("--current")}).exitCode, 0);

        QCOMPARE(::kill(pid_t(runner->processId()), signalNumber), 0);
        QVERIFY(runner->waitForFinished(20000));
        QCOMPARE(runner->exitStatus(), QProcess::NormalExit);
        QCOMPARE(runner->exitCode(), 0);
        QCOMPARE(runnerReports().last(), off);
        QCOMPARE(nudora->run({QStringLiteral("--current")}).exitCode, 1);
    }

    // Two starts at the same moment: one becomes the instance, the other hands
    // it its request and ends without a window of its own.
    void racingStarts()
    {
        std::unique_ptr<QProcess> first = nudora->start({"--status", "2"});
        std::unique_ptr<QProcess> second = nudora->start({"--status", "3"});
        QTRY_VERIFY_WITH_TIMEOUT(first->state() == QProcess::NotRunning ||
                                     second->state() == QProcess::NotRunning,
                                 30000);
        const bool firstLost = first->state() == QProcess::NotRunning;
        std::unique_ptr<QProcess> &loser = firstLost ? first : second;
        runner = std::move(firstLost ? second : first);
        const QByteArray loserColour = firstLost ? yellow : red;
        const QString loserStatus =
            firstLost ? QStringLiteral("Busy") : QStringLiteral("Do Not Disturb");

        QCOMPARE(loser->exitCode(), 0);
        QByteArray loserOutput;
        QVERIFY2(NudoraProcesses::reports(*loser, &loserOutput).isEmpty(),
                 "the process that lost painted the light");
        QCOMPARE(runner->state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(runnerReports().contains(loserColour), 30000);
        QVERIFY(nudora->run({"--current"}).out.startsWith(loserStatus + QLatin1Char('\t')));
        QCOMPARE(nudora->run({"--quit"}).exitCode, 0);
        QVERIFY(runner->waitForFinished(20000));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
