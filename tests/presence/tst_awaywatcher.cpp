// AwayWatcher's Linux back-end against private buses: a system bus of the
// test's own (its own dbus-daemon and configuration; the watcher finds it
// through DBUS_SYSTEM_BUS_ADDRESS) on which the test plays logind (manager,
// session, user), and a session bus on which it plays the screen savers (the
// freedesktop one at both of its paths, GNOME's). The sleep inhibitor logind
// hands out is the write end of a real pipe, so the test sees when the
// watcher closes it.

#include "presence/awaywatcher.h"
#include "presence/awaywatcherdbus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// Runs the watcher against fake D-Bus services that live in this same process but answer on
// connections of their own, so that calls and signals travel through real bus daemons. The tests
// set fields of the fakes, create the watcher, emit the fakes' signals and compare what the
// watcher reported. Because messages are asynchronous, sync() has to come between a step and a
// check that nothing more happened. The counters and lists in the fakes and in the test class are
// shared by all tests and reset in init().
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");
const QString sessionId = QStringLiteral("c7");
const QString userPath =
    QStringLiteral("/org/freedesktop/login1/user/_") + QString::number(getuid());

// Whether the other end of a pipe is still open somewhere.
bool writeEndOpen(int readEnd)
{
    // Nothing is ever written to these pipes, so a poll without waiting returns 0 while a write
    // end is open. Once the last one closes, poll reports POLLHUP, which needs no asking for, and
    // returns 1.
    pollfd event{readEnd, POLLIN, 0};
    return poll(&event, 1, 0) == 0;
}

// The types of the messages logged since init() last cleared the list, filled by recordType().
QList<QtMsgType> &loggedTypes()
{
    static QList<QtMsgType> types;
    return types;
}

// Set in initTestCase(), when recordType() is installed.
QtMessageHandler previousHandler = nullptr;

void recordType(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    loggedTypes() << type;
    // Passing the message on keeps Qt Test's own handler at work, which QTest::ignoreMessage()
    // depends on.
    previousHandler(type, context, message);
}

} // namespace

// The Display property of logind's user: a session's id and path.
struct LogindDisplay {
    QString id;
    QDBusObjectPath path;
};
// Needed for the type to serve as a D-Bus property; initTestCase() also registers its streaming
// operators.
Q_DECLARE_METATYPE(LogindDisplay)

QDBusArgument &operator<<(QDBusArgument &argument, const LogindDisplay &display)
{
    // The order of the two fields makes the D-Bus signature (so); the operator below must read
    // them in the same order.
    argument.beginStructure();
    argument << display.id << display.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, LogindDisplay &display)
{
    argument.beginStructure();
    argument >> display.id >> display.path;
    argument.endStructure();
    return argument;
}

// Plays logind's manager. It notes each lookup and Inhibit call in calls, in order of arrival, so
// tests can compare the whole search for a session. QDBusContext as a base is what lets a slot
// send an error reply instead of its return value.
class FakeLogindManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLogindManager() override { reset(); }

    void reset()
    {
        // Closes the test's read ends only; a write end that the watcher holds is its own to
        // close.
        for (int readEnd : readEnds)
            close(readEnd);
        readEnds.clear();
        calls.clear();
        knowsPid = true;
        knowsAuto = false;
        refusesInhibitor = false;
    }

    bool knowsPid = true;
    // Whether GetSession("auto") finds the session, as a newer logind does
    // for a caller outside any session.
    bool knowsAuto = false;
    bool refusesInhibitor = false;
    QStringList calls;
    std::vector<int> readEnds; // of each inhibitor handed out

public slots:
    // The test's own: answered after every call that came before it.
    void Sync() {}

    QDBusObjectPath GetSessionByPID(uint pid)
    {
        calls << QStringLiteral("GetSessionByPID");
        // A pid other than this process's is refused too, so the watcher has to ask about itself.
        if (!knowsPid || pid != uint(QCoreApplication::applicationPid())) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                           QStringLiteral("not in a session"));
            // Ignored by QtDBus, since the error has already been sent as the reply.
            return {};
        }
        return QDBusObjectPath(sessionPath);
    }

    QDBusObjectPath GetSession(const QString &id)
    {
        // The id is kept with the name, so a test can tell "GetSession c9" from "GetSession auto".
        calls << QStringLiteral("GetSession ") + id;
        if (id != sessionId && !(id == QLatin1String("auto") && knowsAuto)) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                           QStringLiteral("no such session"));
            return {};
        }
        return QDBusObjectPath(sessionPath);
    }

    QDBusObjectPath GetUser(uint uid)
    {
        calls << QStringLiteral("GetUser");
        if (uid != getuid()) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchUser"),
                           QStringLiteral("no such user"));
            return {};
        }
        return QDBusObjectPath(userPath);
    }

    // Makes a pipe per call, hands out the write end and keeps the read end, through which
    // writeEndOpen() later sees whether the watcher still holds its inhibitor.
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode)
    {
        calls << QStringList{QStringLiteral("Inhibit"), what, who, why, mode}.join(
            QLatin1Char(' '));
        int ends[2];
        // The refusal is tested first, so that a refused call leaves no open pipe behind.
        if (refusesInhibitor || pipe2(ends, O_CLOEXEC) != 0) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not allowed"));
            return {};
        }
        const QDBusUnixFileDescriptor handedOut(ends[1]); // a copy
        // QDBusUnixFileDescriptor duplicated the descriptor. Left open, this one would keep the
        // pipe's write side alive, and the test would never see the watcher let go.
        close(ends[1]);
        readEnds.push_back(ends[0]);
        return handedOut;
    }

signals:
    void PrepareForSleep(bool start);
};

class FakeLogindSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)

public:
    // Counts the reads, which show whether the watcher found the session: one read at its start,
    // none when it has no session to follow.
    bool lockedHint()
    {
        ++hintReads;
        return hint;
    }

    // Changes the value and announces it by hand, because QtDBus does not send PropertiesChanged
    // for exported properties.
    void setLockedHint(bool locked, const QDBusConnection &bus)
    {
        hint = locked;
        QDBusMessage changed = QDBusMessage::createSignal(
            sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        // The new value travels in the map; the empty list at the end names properties that
        // changed without their value.
        changed << QStringLiteral("org.freedesktop.login1.Session")
                << QVariantMap{{QStringLiteral("LockedHint"), locked}} << QStringList();
        QVERIFY(bus.send(changed));
    }

    bool hint = false;
    int hintReads = 0;

signals:
    void Lock();
    void Unlock();
};

class FakeLogindUser : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.User")
    Q_PROPERTY(LogindDisplay Display READ display)

public:
    // The session's id, or empty for a user without a display session.
    QString displaySession;

    // A user without a session gets the path "/", since an empty object path is not valid on
    // D-Bus.
    LogindDisplay display() const
    {
        if (displaySession.isEmpty())
            return {QString(), QDBusObjectPath(QStringLiteral("/"))};
        return {displaySession, QDBusObjectPath(sessionPath)};
    }
};

// Plays the freedesktop screen saver; the test class has two of them, one for each path, with
// separate states and counters. GetActive can be held back through delays, to play a service that
// is slow to answer.
class FakeScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    bool active = false;
    int reads = 0;
    // Keeps GetActive's caller waiting; answer() ends the wait.
    bool delays = false;
    // The unanswered call, needed later to address the reply.
    QDBusMessage delayed;

    // Replies with active as it is now, not as it was when the call came. Needs a call to be
    // waiting in delayed.
    void answer(const QDBusConnection &bus)
    {
        QVERIFY(bus.send(delayed.createReply(active)));
        delayed = QDBusMessage();
    }

public slots:
    void Sync() {}

    bool GetActive()
    {
        // Counted before the delay, so a test can wait for the call to have arrived even if it
        // stays unanswered.
        ++reads;
        if (delays) {
            // From here on QtDBus sends no reply of its own, and the value returned below is
            // dropped.
            setDelayedReply(true);
            delayed = message();
        }
        return active;
    }

signals:
    void ActiveChanged(bool active);
};

// The GNOME counterpart, a class of its own because the interface name is fixed per class by
// Q_CLASSINFO.
class FakeGnomeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.ScreenSaver")

public:
    bool active = false;
    int reads = 0;

public slots:
    void Sync() {}

    bool GetActive()
    {
        ++reads;
        return active;
    }

signals:
    void ActiveChanged(bool active);
};

// Owns the two bus daemons, the fakes and the watcher under test. The daemons, connections and
// exported objects last for the whole run, while the service names and the watcher are renewed for
// each test by init() and cleanup(). createWatcher() is called by the tests themselves, after they
// have set the fakes, because the watcher asks for the state as it starts.
class TestAwayWatcher : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folder;
    QProcess systemDaemon;
    QProcess sessionDaemon;
    std::unique_ptr<QDBusConnection> logind;  // the test's side of the system bus
    std::unique_ptr<QDBusConnection> desktop; // the test's side of the session bus
    FakeLogindManager manager;
    FakeLogindSession session;
    FakeLogindUser user;
    FakeScreenSaver screenSaver;    // at /org/freedesktop/ScreenSaver
    FakeScreenSaver shortPathSaver; // at /ScreenSaver
    FakeGnomeScreenSaver gnomeScreenSaver;
    std::unique_ptr<AwayWatcher> watcher;
    QStringList reports;               // "away" / "back", as the receiver saw them
    // Runs parallel to reports: entry i belongs to report i.
    QList<bool> inhibitorHeldAtReport; // for each report, whether an inhibitor was open
    QList<bool> awayAtReady;           // isAway() for each ready()
    QElapsedTimer sinceCreated;
    // Stays -1 until ready() arrives.
    qint64 readyAfterMs = -1;

    // Starts a daemon and returns the address it prints, or an empty string if it does not start
    // or prints nothing in time. With --nofork the daemon stays the child that QProcess knows, so
    // killing it later works.
    QString startBus(QProcess &daemon)
    {
        daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--config-file=") + folder.filePath(QStringLiteral("bus.conf")),
             QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted())
            return QString();
        // Output may arrive in pieces, so this goes on until a whole line is there.
        while (!daemon.canReadLine()) {
            if (!daemon.waitForReadyRead(20000))
                return QString();
        }
        return QString::fromLatin1(daemon.readLine().trimmed());
    }

    bool anyInhibitorHeld() const
    {
        for (int readEnd : manager.readEnds) {
            if (writeEndOpen(readEnd))
                return true;
        }
        return false;
    }

    // Returns once the test's side has answered every call the watcher's
    // connection made before, and the watcher has received everything the
    // test's side sent before: the answer to Sync follows them.
    static void syncWith(const QDBusConnection &watcherBus, const QDBusConnection &peer,
                         const QString &path, const QString &interface)
    {
        // Addressed to the connection's unique name, so it still arrives after a test has given up
        // the well-known service name.
        const QDBusMessage call = QDBusMessage::createMethodCall(peer.baseService(), path,
                                                                 interface, QStringLiteral("Sync"));
        // Sent on the watcher's own connection, since D-Bus keeps the order only between the same
        // two connections. The call must not block: the fake that answers runs in this thread and
        // needs the event loop.
        QDBusPendingCallWatcher answer(watcherBus.asyncCall(call));
        QSignalSpy finished(&answer, &QDBusPendingCallWatcher::finished);
        QVERIFY(finished.wait(20000));
        QVERIFY2(!answer.isError(), qPrintable(answer.error().message()));
    }

    // Covers both buses, as a step on one says nothing about messages on the other.
    void sync()
    {
        syncWith(QDBusConnection::systemBus(), *logind, QStringLiteral("/org/freedesktop/login1"),
                 QStringLiteral("org.freedesktop.login1.Manager"));
        syncWith(QDBusConnection::sessionBus(), *desktop,
                 QStringLiteral("/org/freedesktop/ScreenSaver"),
                 QStringLiteral("org.freedesktop.ScreenSaver"));
    }

    void createWatcher()
    {
        watcher = std::make_unique<DBusAwayWatcher>(QDBusConnection::systemBus(),
                                                    QDBusConnection::sessionBus());
        // The sleep contract: the receiver runs inside the emission.
        connect(watcher.get(), &AwayWatcher::awayChanged, this, [this](bool away) {
            reports << (away ? QStringLiteral("away") : QStringLiteral("back"));
            // Taken while the signal is still being delivered, so true means that the watcher had
            // not yet let the machine sleep when its receiver ran.
            inhibitorHeldAtReport << anyInhibitorHeld();
        });
        connect(watcher.get(), &AwayWatcher::ready, this, [this] {
            awayAtReady << watcher->isAway();
            readyAfterMs = sinceCreated.elapsed();
        });
        sinceCreated.start();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QFile config(folder.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // Both daemons use this one configuration: unix:dir makes each create a socket of its own
        // in the folder, so the addresses are known only from what they print. The policy lets the
        // test own names such as logind's, which a normal system bus reserves.
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/"
                     "busconfig.dtd\">\n<busconfig>\n  <listen>unix:dir=" +
                     folder.path().toUtf8() +
                     "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                     "  </policy>\n</busconfig>\n");
        // Writes out buffered data before a daemon reads the file.
        config.close();

        const QString systemAddress = startBus(systemDaemon);
        QVERIFY2(!systemAddress.isEmpty(), "dbus-daemon (package dbus-daemon) is needed");
        const QString sessionAddress = startBus(sessionDaemon);
        QVERIFY(!sessionAddress.isEmpty());
        // Before the first use of the process's bus connections.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemAddress.toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", sessionAddress.toUtf8());
        // The id of the session the tests are run from would otherwise add a lookup to the
        // expected ones.
        qunsetenv("XDG_SESSION_ID");

        // Named connections, apart from the process-wide ones the watcher uses, so that the two
        // sides are different peers on the bus.
        logind = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(systemAddress, QStringLiteral("test-logind")));
        desktop = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(sessionAddress, QStringLiteral("test-desktop")));
        QVERIFY(logind->isConnected());
        QVERIFY(desktop->isConnected());
        // This first use opens the process-wide connections, at the addresses set above.
        QVERIFY(QDBusConnection::systemBus().isConnected());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties;
        QVERIFY(
            logind->registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, exported));
        QVERIFY(logind->registerObject(sessionPath, &session, exported));
        // Without this QtDBus could not turn the Display property into a message.
        qDBusRegisterMetaType<LogindDisplay>();
        QVERIFY(logind->registerObject(userPath, &user, exported));
        QVERIFY(desktop->registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                        &screenSaver, exported));
        QVERIFY(desktop->registerObject(QStringLiteral("/ScreenSaver"), &shortPathSaver, exported));
        QVERIFY(desktop->registerObject(QStringLiteral("/org/gnome/ScreenSaver"), &gnomeScreenSaver,
                                        exported));
        // Installed after Qt Test's own handler, so recordType() sees a message first, even one
        // that a test has told Qt Test to ignore.
        previousHandler = qInstallMessageHandler(recordType);
    }

    void init()
    {
        manager.reset();
        session.hint = false;
        session.hintReads = 0;
        user.displaySession.clear();
        screenSaver.active = shortPathSaver.active = gnomeScreenSaver.active = false;
        screenSaver.reads = shortPathSaver.reads = gnomeScreenSaver.reads = 0;
        screenSaver.delays = false;
        screenSaver.delayed = QDBusMessage();
        reports.clear();
        inhibitorHeldAtReport.clear();
        awayAtReady.clear();
        readyAfterMs = -1;
        loggedTypes().clear();
        // The objects stay exported for the whole run; only the names come and go. They are taken
        // after the resets, so a service appears with fresh state.
        QVERIFY(logind->registerService(logindService));
        QVERIFY(desktop->registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        QVERIFY(desktop->registerService(QStringLiteral("org.gnome.ScreenSaver")));
    }

    void cleanup()
    {
        // The calls the watcher left behind reach the fakes before the next test.
        sync();
        // Gone before the names are given up, so it does not react to the services leaving.
        watcher.reset();
        logind->unregisterService(logindService);
        desktop->unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        desktop->unregisterService(QStringLiteral("org.gnome.ScreenSaver"));
        qunsetenv("XDG_SESSION_ID");
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        systemDaemon.kill();
        sessionDaemon.kill();
        // Waiting spares QProcess being destroyed with its process still running.
        systemDaemon.waitForFinished();
        sessionDaemon.waitForFinished();
    }

    // Each step, then the report the receiver got from it ("-": none).
    // Steps: hint:1/hint:0 (LockedHint), lock/unlock (the session's
    // signals), fdo:1/fdo:0, short:1/short:0 (the same at /ScreenSaver) and
    // gnome:1/gnome:0 (ActiveChanged), fdo:gone
    // (the screen saver leaves the bus), sleep/wake
    // (PrepareForSleep).
    void sequences_data()
    {
        // The two lists must be equally long, as sequences() looks up the expected report by the
        // step's index.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        const auto list = [](const char *words) {
            return QString::fromLatin1(words).split(QLatin1Char(' '));
        };
        QTest::newRow("locked hint") << list("hint:1 hint:0") << list("away back");
        QTest::newRow("Lock and Unlock") << list("lock unlock") << list("away back");
        // The signal alone makes the state away; the hint that follows confirms it and must not
        // report it again.
        QTest::newRow("Lock, then the locker's hint")
            << list("lock hint:1 hint:0") << list("away - back");
        QTest::newRow("Unlock alone") << list("unlock hint:0") << list("- -");
        QTest::newRow("screen saver") << list("fdo:1 fdo:0") << list("away back");
        QTest::newRow("screen saver gone while active")
            << list("fdo:1 fdo:gone") << list("away back");
        QTest::newRow("screen saver at /ScreenSaver")
            << list("short:1 short:0") << list("away back");
        // Both paths belong to the same bus name, so its leaving also ends what /ScreenSaver had
        // reported.
        QTest::newRow("screen saver at /ScreenSaver gone while active")
            << list("short:1 fdo:gone") << list("away back");
        QTest::newRow("GNOME screen saver") << list("gnome:1 gnome:0") << list("away back");
        // Away lasts as long as one source says so: seven steps pass before the last source,
        // gnome:0, brings the report back.
        QTest::newRow("overlapping sources")
            << list("hint:1 fdo:1 short:1 gnome:1 hint:0 fdo:0 short:0 gnome:0")
            << list("away - - - - - - back");
        QTest::newRow("sleep and wake") << list("sleep wake") << list("away back");
        QTest::newRow("sleep and wake twice")
            << list("sleep wake sleep wake") << list("away back away back");
        // Waking ends only the sleep; the lock still holds, so "back" waits for hint:0.
        QTest::newRow("sleep while locked")
            << list("hint:1 sleep wake hint:0") << list("away - - back");
        QTest::newRow("locked while asleep, unlocked after")
            << list("sleep hint:1 wake hint:0") << list("away - - back");
    }

    void sequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        createWatcher();
        // Started: the session found and read, an inhibitor held.
        QTRY_COMPARE_WITH_TIMEOUT(session.hintReads, 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(int(manager.readEnds.size()), 1, 20000);
        // One call and no more, with mode "delay", which lets logind wait for the inhibitor to
        // close but not forever.
        QCOMPARE(
            manager.calls.filter(QStringLiteral("Inhibit")),
            QStringList{QStringLiteral("Inhibit sleep Nudora Turn the status light off delay")});
        QVERIFY(writeEndOpen(manager.readEnds.back()));
        sync();
        QVERIFY(watcher->available());
        QVERIFY(!watcher->isAway());

        // Collects the reports due so far. Comparing the whole list after each step also catches
        // reports too many.
        QStringList wanted;
        bool asleep = false;
        for (int i = 0; i < steps.size(); ++i) {
            const QString &step = steps.at(i);
            // The number handed out before the step, closed ones included, for the checks below.
            const auto inhibitors = manager.readEnds.size();
            if (step.startsWith(QLatin1String("hint:")))
                session.setLockedHint(step.endsWith(QLatin1Char('1')), *logind);
            else if (step == QLatin1String("lock"))
                emit session.Lock();
            else if (step == QLatin1String("unlock"))
                emit session.Unlock();
            else if (step == QLatin1String("fdo:gone"))
                QVERIFY(desktop->unregisterService(QStringLiteral("org.freedesktop.ScreenSaver")));
            else if (step.startsWith(QLatin1String("fdo:"))) {
                screenSaver.active = step.endsWith(QLatin1Char('1'));
                emit screenSaver.ActiveChanged(screenSaver.active);
            } else if (step.startsWith(QLatin1String("short:"))) {
                shortPathSaver.active = step.endsWith(QLatin1Char('1'));
                emit shortPathSaver.ActiveChanged(shortPathSaver.active);
            } else if (step.startsWith(QLatin1String("gnome:"))) {
                gnomeScreenSaver.active = step.endsWith(QLatin1Char('1'));
                emit gnomeScreenSaver.ActiveChanged(gnomeScreenSaver.active);
            } else if (step == QLatin1String("sleep") || step == QLatin1String("wake")) {
                asleep = step == QLatin1String("sleep");
                emit manager.PrepareForSleep(asleep);
            } else
                QFAIL(qPrintable(step));
            sync();

            if (expected.at(i) != QLatin1String("-"))
                wanted << expected.at(i);
            QCOMPARE(reports, wanted);

            if (step == QLatin1String("sleep")) {
                // Released, and only after the light was turned off.
                QTRY_VERIFY_WITH_TIMEOUT(!anyInhibitorHeld(), 20000);
                // A step without a report, as when the screen was locked before, has no entry of
                // its own to check.
                if (expected.at(i) == QLatin1String("away"))
                    QVERIFY(inhibitorHeldAtReport.last());
            } else if (step == QLatin1String("wake")) {
                // Each wake takes one new inhibitor: 1 at the start, still 1 after sleep, 2 after
                // wake, 3 after a second round.
                QTRY_COMPARE_WITH_TIMEOUT(manager.readEnds.size(), inhibitors + 1, 20000);
                QVERIFY(writeEndOpen(manager.readEnds.back()));
            } else {
                // Other steps take no inhibitor and release none. In "sleep hint:1 wake hint:0"
                // the lock comes while asleep, so the count stays 1 and none is held.
                QCOMPARE(manager.readEnds.size(), inhibitors);
                QCOMPARE(anyInhibitorHeld(), !asleep);
            }
            QCOMPARE(watcher->isAway(),
                     !wanted.isEmpty() && wanted.last() == QLatin1String("away"));
        }
        QVERIFY(!loggedTypes().contains(QtWarningMsg));
    }

    // A screen already locked, or a screen saver already active, when the
    // watcher starts: away before ready(), which comes with the answers, not
    // at the time limit.
    void lockedAtStart_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("locked hint") << QStringLiteral("hint");
        QTest::newRow("screen saver") << QStringLiteral("fdo");
        QTest::newRow("screen saver at /ScreenSaver") << QStringLiteral("short");
        QTest::newRow("GNOME screen saver") << QStringLiteral("gnome");
        // An empty source matches none of the names, so all the fakes stay inactive.
        QTest::newRow("unlocked") << QString();
    }

    void lockedAtStart()
    {
        QFETCH(QString, source);
        // Set before the watcher exists, so it learns this from its first questions and not from a
        // signal.
        session.hint = source == QLatin1String("hint");
        screenSaver.active = source == QLatin1String("fdo");
        shortPathSaver.active = source == QLatin1String("short");
        gnomeScreenSaver.active = source == QLatin1String("gnome");
        createWatcher();
        QTRY_COMPARE_WITH_TIMEOUT(awayAtReady.size(), 1, 20000);
        QCOMPARE(awayAtReady.first(), !source.isEmpty());
        QVERIFY2(readyAfterMs < AwayWatcher::readyTimeout.count(),
                 qPrintable(QString::number(readyAfterMs)));
        QVERIFY(watcher->isReady());
        QCOMPARE(reports, source.isEmpty() ? QStringList() : QStringList{QStringLiteral("away")});
        // Waits out the time limit, to show that it does not bring a second ready() after the
        // answers did.
        QTest::qWait(static_cast<int>(AwayWatcher::readyTimeout.count()));
        QCOMPARE(awayAtReady.size(), 1);
    }

    // A source that does not answer holds ready() back for the time limit
    // only, and counts as not away until it answers.
    void readyWithoutAnAnswer()
    {
        screenSaver.delays = true;
        screenSaver.active = true;
        createWatcher();
        // The call must have arrived before answer() can reply to it.
        QTRY_COMPARE_WITH_TIMEOUT(screenSaver.reads, 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(awayAtReady.size(), 1, 20000);
        QCOMPARE(awayAtReady.first(), false);
        // A tenth of leeway, since timers may fire slightly early and the clock starts only after
        // the watcher was built.
        QVERIFY2(readyAfterMs >= AwayWatcher::readyTimeout.count() * 9 / 10,
                 qPrintable(QString::number(readyAfterMs)));
        QVERIFY(reports.isEmpty());
        // The late answer still counts: it is reported as a change, without another ready().
        screenSaver.answer(*desktop);
        QTRY_COMPARE_WITH_TIMEOUT(reports, QStringList{QStringLiteral("away")}, 20000);
        QCOMPARE(awayAtReady.size(), 1);
    }

    // When logind knows no session for our process (a program that systemd
    // starts): the session of $XDG_SESSION_ID, then "auto", then the user's
    // display session; without any, the lock is not followed, sleep still is.
    void sessionLookup_data()
    {
        // The lookups column lists the expected calls in order, joined by commas. c7 is the one id
        // the fake knows, so c9 plays a stale variable.
        QTest::addColumn<bool>("knowsPid");
        QTest::addColumn<QByteArray>("sessionIdVariable");
        QTest::addColumn<bool>("knowsAuto");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("lookups");
        QTest::addColumn<bool>("followsLock");
        // The search ends at the first success, so neither the variable nor the later steps are
        // tried.
        QTest::newRow("by process") << true << QByteArray("c9") << true << "c7"
                                    << "GetSessionByPID" << true;
        QTest::newRow("by XDG_SESSION_ID") << false << QByteArray("c7") << true << "c7"
                                           << "GetSessionByPID,GetSession c7" << true;
        QTest::newRow("unknown XDG_SESSION_ID, then auto")
            << false << QByteArray("c9") << true << "c7"
            << "GetSessionByPID,GetSession c9,GetSession auto" << true;
        QTest::newRow("auto") << false << QByteArray() << true << "c7"
                              << "GetSessionByPID,GetSession auto" << true;
        QTest::newRow("the user's display session")
            << false << QByteArray() << false << "c7"
            << "GetSessionByPID,GetSession auto,GetUser" << true;
        QTest::newRow("no session at all")
            << false << QByteArray("c9") << false << ""
            << "GetSessionByPID,GetSession c9,GetSession auto,GetUser" << false;
    }

    void sessionLookup()
    {
        QFETCH(bool, knowsPid);
        QFETCH(QByteArray, sessionIdVariable);
        QFETCH(bool, knowsAuto);
        QFETCH(QString, display);
        QFETCH(QString, lookups);
        QFETCH(bool, followsLock);
        manager.knowsPid = knowsPid;
        manager.knowsAuto = knowsAuto;
        user.displaySession = display;
        // An empty value in the table means that the variable stays unset; cleanup() removes it
        // again.
        if (!sessionIdVariable.isEmpty())
            qputenv("XDG_SESSION_ID", sessionIdVariable);
        createWatcher();
        // Comes in each row, as the sleep inhibitor does not depend on a session.
        QTRY_COMPARE_WITH_TIMEOUT(int(manager.readEnds.size()), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isReady(), 20000);
        // The pattern leaves out Inhibit, which may arrive anywhere between the lookups.
        QCOMPARE(manager.calls.filter(QRegularExpression(QStringLiteral("^Get"))).join(','),
                 lookups);
        sync();
        QCOMPARE(session.hintReads, followsLock ? 1 : 0);

        session.setLockedHint(true, *logind);
        sync();
        // Without a session the signal is still sent, but the watcher must not react to it.
        QCOMPARE(watcher->isAway(), followsLock);
        emit manager.PrepareForSleep(true);
        sync();
        QVERIFY(watcher->isAway());
        // True even without a session, because the screen savers still answer.
        QVERIFY(watcher->available());
        QVERIFY(!loggedTypes().contains(QtWarningMsg));
    }

    // logind refusing the inhibitor is a fault worth a warning; the light is
    // still turned off as the machine goes to sleep, at its own pace.
    void inhibitorRefused()
    {
        manager.refusesInhibitor = true;
        // Must come before the warning. It also fails the test if the warning never appears.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("refused a sleep inhibitor")));
        createWatcher();
        QTRY_COMPARE_WITH_TIMEOUT(manager.calls.filter(QStringLiteral("Inhibit")).size(), 1, 20000);
        // The call has been counted by now, but its error reply may still be on the way to the
        // watcher.
        sync();
        QVERIFY(manager.readEnds.empty());
        QVERIFY(loggedTypes().contains(QtWarningMsg));
        emit manager.PrepareForSleep(true);
        sync();
        QCOMPARE(reports, QStringList{QStringLiteral("away")});
        // Lifted before the wake, when the watcher asks again; that request then gets the first
        // inhibitor of this test.
        manager.refusesInhibitor = false;
        emit manager.PrepareForSleep(false);
        sync();
        QCOMPARE(reports, QStringList({QStringLiteral("away"), QStringLiteral("back")}));
        QTRY_COMPARE_WITH_TIMEOUT(int(manager.readEnds.size()), 1, 20000);
        QVERIFY(writeEndOpen(manager.readEnds.back()));
    }

    // No logind, no screen saver, or no bus at all: silent and unavailable.
    void withoutServices_data()
    {
        QTest::addColumn<bool>("buses");
        QTest::newRow("buses without the services") << true;
        QTest::newRow("no bus") << false;
    }

    void withoutServices()
    {
        QFETCH(bool, buses);
        // Qt Test runs cleanup() once more after the test. That works because sync() uses unique
        // names and the results of giving up the names are not checked.
        cleanup(); // the services leave the buses
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "Cannot tell when the screen is locked")));
        if (buses) {
            createWatcher();
        } else {
            // No daemon listens at this path, so the connection object exists but is not
            // connected.
            const QDBusConnection none = QDBusConnection::connectToBus(
                QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("none")),
                QStringLiteral("test-none"));
            QVERIFY(!none.isConnected());
            watcher = std::make_unique<DBusAwayWatcher>(none, none);
        }
        // Even without a bus, ready() comes after construction, which leaves the receiver time to
        // connect.
        QVERIFY(!watcher->isReady());
        // The bus daemons answer that nobody is there, or there is no bus.
        QSignalSpy ready(watcher.get(), &AwayWatcher::ready);
        QVERIFY(ready.wait(20000));
        QVERIFY(!watcher->available());
        QVERIFY(!watcher->isAway());
        QVERIFY(manager.calls.isEmpty());
        // One warning for all the missing sources together, not one for each.
        QCOMPARE(loggedTypes().count(QtWarningMsg), 1);
        QVERIFY(!loggedTypes().contains(QtCriticalMsg));
    }

    // Available while a source of the screen lock answers; logind's sleep
    // alone does not make the option work.
    void availability_data()
    {
        QTest::addColumn<bool>("hasSession");
        QTest::addColumn<bool>("hasScreenSaver");
        QTest::newRow("a session") << true << false;
        QTest::newRow("a screen saver") << false << true;
        QTest::newRow("sleep only") << false << false;
    }

    void availability()
    {
        QFETCH(bool, hasSession);
        QFETCH(bool, hasScreenSaver);
        // With the defaults from init(), the later lookups fail too, so refusing the pid is enough
        // to leave no session.
        manager.knowsPid = hasSession;
        if (!hasScreenSaver) {
            QVERIFY(desktop->unregisterService(QStringLiteral("org.freedesktop.ScreenSaver")));
            QVERIFY(desktop->unregisterService(QStringLiteral("org.gnome.ScreenSaver")));
        }
        const bool available = hasSession || hasScreenSaver;
        if (!available)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                                   "Cannot tell when the screen is locked")));
        createWatcher();
        QSignalSpy availableChanges(watcher.get(), &AwayWatcher::availableChanged);
        QTRY_COMPARE_WITH_TIMEOUT(int(manager.readEnds.size()), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isReady(), 20000);
        sync();
        QCOMPARE(watcher->available(), available);
        // The watcher starts as unavailable and reports the change once, however many sources
        // answer.
        QCOMPARE(availableChanges.size(), available ? 1 : 0);
        QCOMPARE(loggedTypes().count(QtWarningMsg), available ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(TestAwayWatcher)
#include "tst_awaywatcher.moc"
