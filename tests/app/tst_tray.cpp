// The tray icon as a desktop sees it. The test runs a private D-Bus session bus
// and an X server (Xvfb), and is itself the desktop's tray: it registers the
// StatusNotifierWatcher and says a host is there. Nudora (a real process, on
// the hidapi fake) then publishes its StatusNotifierItem; the test reads its
// tool tip and picture, reads its menu over com.canonical.dbusmenu and clicks
// the entries. It also takes the desktop's notices (org.freedesktop.Notifications),
// and closes Nudora's window over X as a window manager does.

#include "nudoraprocess.h"
#include "testfiles.h"
#include "x11windows.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The test owns this bus name itself. Clients of the StatusNotifierItem protocol look it up to
// learn whether there is a tray to register with.
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

// One size of the icon. The bytes run row by row from the top left, four to a pixel with alpha
// first, so a complete picture has width * height * 4 of them. The zero defaults let iconCentre
// start from a picture that a real one beats.
struct Picture {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};

// Id 0 belongs to the root of a dbusmenu layout, which readEntries leaves out of its list. A
// default MenuEntry can therefore stand for "not found".
struct MenuEntry {
    int id = 0;
    QString label; // empty for a separator
    // On by default, because dbusmenu lets an application leave out a property that has its
    // default value.
    bool enabled = true;
    int toggleState = -1; // -1: not checkable
};

} // namespace

// The tray's side of the protocol: items register here.
class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    // The protocol's way of telling items that something displays them. With false here, an item
    // may take the tray for absent.
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return items; }

    // Names in order of registration; the helpers send their calls to the first. The list is
    // cleared before a new Nudora starts, so a name in it shows that the new process has
    // registered.
    QStringList items;

public slots:
    // The slot's name and parameter type form the D-Bus method, so neither can change freely. It
    // runs from the test's event loop, which the QTRY macros keep turning while they wait.
    void RegisterStatusNotifierItem(const QString &service) { items << service; }
    // Nothing to record, since the watcher already reports a host.
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();
};

// The desktop's notices: what items show with QSystemTrayIcon::showMessage.
class Notifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice {
        QString summary;
        QString body;
    };
    // Emptied by init, so the size is the number of notices in the current test.
    QList<Notice> notices;

public slots:
    // QtDBus derives the method's signature from these parameter types. The unused ones must stay,
    // in this order, or a standard Notify call would no longer find the slot.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        notices.append({summary, body});
        // The id of the notice is the count after appending: 1 for the first, 2 for the second.
        // The notification protocol does not allow 0 as an id.
        return uint(notices.size());
    }
};

// The bus, the X server and the two services live for the whole run, from initTestCase to
// cleanupTestCase. A Nudora process lives for one test or data row: init starts it and waits until
// it is in the tray with a green light, and cleanup stops it. The tests act through the menu, the
// command line or X, then poll for the effect, because Nudora works in a process of its own.
class TestTray : public QObject
{
    Q_OBJECT

private:
    QProcess bus;
    QProcess display;
    QString busAddress;
    QString displayName;
    // A pointer, because the connection can only be made once the bus has told its address.
    std::unique_ptr<QDBusConnection> connection;
    StatusNotifierWatcher watcher;
    Notifications notifications;
    std::unique_ptr<X11Windows> x11;
    // One folder for the whole run, unlike nudora, which init makes anew. An autostart entry left
    // behind by one test would still be there for the next.
    QTemporaryDir configHome;
    std::unique_ptr<NudoraProcesses> nudora;
    std::unique_ptr<QProcess> runner;
    // Goes into the reading of reports together with the runner, and must be emptied whenever a
    // new runner starts, so that reports of the previous process do not count for the new one.
    QByteArray runnerOutput;
    QProcessEnvironment desktop;

    QList<QByteArray> runnerReports() { return NudoraProcesses::reports(*runner, &runnerOutput); }

    // What a process that failed wrote on stderr, from the sanitizer's report on.
    static QByteArray whyFailed(QProcess &process)
    {
        // Reading empties the buffer, so a second call for the same output returns nothing. Of
        // 10000 bytes with "ERROR" at 200, bytes 200 to 6199 are returned; without that word, the
        // last 6000.
        const QByteArray err = process.readAllStandardError();
        const int error = err.indexOf("ERROR");
        return error >= 0 ? err.mid(error, 6000) : err.right(6000);
    }

    // Asks the first registered item through the standard Properties interface. The call blocks
    // until an answer or an error comes; an error gives an invalid QVariant, which the callers
    // turn into default values.
    QVariant itemProperty(const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            watcher.items.value(0), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << itemInterface << name;
        const QDBusMessage reply = connection->call(get);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return QVariant();
        // Get returns its value inside a D-Bus variant, which has to be unwrapped before the
        // callers can convert it.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // An array of pictures (width, height, ARGB32 bytes), as the item's icon
    // and tool tip carry them.
    static QList<Picture> readPictures(const QDBusArgument &argument)
    {
        QList<Picture> pictures;
        argument.beginArray();
        // Extracting moves the argument's read position, also through a const reference. Each
        // round must take the whole structure, or the next one would start in the wrong place.
        while (!argument.atEnd()) {
            Picture picture;
            argument.beginStructure();
            argument >> picture.width >> picture.height >> picture.bytes;
            argument.endStructure();
            pictures << picture;
        }
        argument.endArray();
        return pictures;
    }

    // The tool tip is a structure of icon name, pictures, title and text. D-Bus data can only be
    // read front to back, so the parts before the title must be read too.
    QString toolTipTitle()
    {
        const QDBusArgument argument =
            itemProperty(QStringLiteral("ToolTip")).value<QDBusArgument>();
        QString iconName, title, text;
        argument.beginStructure();
        argument >> iconName;
        // Called only to step over the pictures; the result is not needed.
        readPictures(argument);
        argument >> title >> text;
        argument.endStructure();
        return title;
    }

    // The colour in the middle of the largest picture of the icon.
    QColor iconCentre()
    {
        const QDBusArgument argument =
            itemProperty(QStringLiteral("IconPixmap")).value<QDBusArgument>();
        Picture best;
        for (const Picture &picture : readPictures(argument)) {
            // The size check keeps out incomplete pictures and so keeps the index computed below
            // within the bytes. A 22 by 22 picture needs 1936 of them. Of two equally wide
            // pictures the first stays.
            if (picture.width > best.width &&
                picture.bytes.size() == picture.width * picture.height * 4)
                best = picture;
        }
        // An invalid colour equals none of the expected ones, so a missing icon fails the
        // comparison, or makes QTRY_COMPARE try again.
        if (best.bytes.isEmpty())
            return QColor();
        // ARGB32 in network byte order.
        const int offset = ((best.height / 2) * best.width + best.width / 2) * 4;
        // Through quint8, because char may be signed and 0xff would then become -1 instead of 255.
        const auto byte = [&best](int index) { return int(quint8(best.bytes[index])); };
        // For 22 by 22 the offset is (11 * 22 + 11) * 4 = 1012: alpha at 1012, red at 1013, green
        // at 1014, blue at 1015. QColor takes alpha last.
        return QColor(byte(offset + 1), byte(offset + 2), byte(offset + 3), byte(offset));
    }

    // Flattens the menu tree depth first. An entry is appended before its children, so a submenu's
    // title comes directly before its entries, and the nesting itself is lost. The argument must
    // stand at a layout node: id, properties, children.
    static void readEntries(const QDBusArgument &argument, QList<MenuEntry> *entries)
    {
        MenuEntry entry;
        QVariantMap properties;
        argument.beginStructure();
        argument >> entry.id >> properties;
        entry.label = properties.value(QStringLiteral("label")).toString();
        entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
        // The presence of toggle-type is what makes an entry checkable. If toggle-state is then
        // missing, toInt gives 0, which is off.
        if (properties.contains(QStringLiteral("toggle-type")))
            entry.toggleState = properties.value(QStringLiteral("toggle-state")).toInt();
        // The root is only the container of the menu, not an entry a user sees. Its children are
        // still read below.
        if (entry.id != 0)
            entries->append(entry);
        argument.beginArray();
        while (!argument.atEnd()) {
            // The protocol wraps each child in a variant, which holds a node of the same shape as
            // this one.
            QDBusVariant child;
            argument >> child;
            readEntries(child.variant().value<QDBusArgument>(), entries);
        }
        argument.endArray();
        argument.endStructure();
    }

    // The item itself says which object on its connection serves the menu.
    QString menuPath()
    {
        return itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    }

    // Fetches the layout anew on every call, so ids and check marks are those of the moment. A
    // failed call gives an empty list.
    QList<MenuEntry> menuEntries()
    {
        QDBusMessage getLayout = QDBusMessage::createMethodCall(
            watcher.items.value(0), menuPath(), menuInterface, QStringLiteral("GetLayout"));
        // From the root (0), to any depth (-1), with all properties (an empty list of names).
        getLayout << 0 << -1 << QStringList();
        const QDBusMessage reply = connection->call(getLayout);
        QList<MenuEntry> entries;
        // The answer holds the layout's revision and then the layout, hence the second argument.
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
            readEntries(reply.arguments().at(1).value<QDBusArgument>(), &entries);
        return entries;
    }

    // Returns the first match in menu order. That matters for labels that occur repeatedly: "Busy"
    // is the status at the top of the menu, not the choice of the same name under "During calls".
    MenuEntry entryLabelled(const QString &label)
    {
        for (const MenuEntry &entry : menuEntries()) {
            if (entry.label == label)
                return entry;
        }
        return MenuEntry();
    }

    // True means that Nudora answered the event, not that the action has taken effect. Tests must
    // wait for the effect themselves. An unknown label gives false, by way of id 0.
    bool click(const QString &label)
    {
        const MenuEntry entry = entryLabelled(label);
        if (entry.id == 0)
            return false;
        QDBusMessage event = QDBusMessage::createMethodCall(watcher.items.value(0), menuPath(),
                                                            menuInterface, QStringLiteral("Event"));
        // Event takes an id, the event's name, data as a variant and an unsigned timestamp. The
        // QDBusVariant and the uint are needed for those types; a plain QVariant(0) would be sent
        // as an integer.
        event << entry.id << QStringLiteral("clicked")
              << QVariant::fromValue(QDBusVariant(QVariant(0))) << uint(0);
        return connection->call(event).type() == QDBusMessage::ReplyMessage;
    }

    // Nudora's main window on the test's X server.
    std::uint32_t nudoraWindow() const
    {
        // The tests take 0 to mean that there is no such window, and poll while it may still be on
        // its way.
        return x11->windowTitled(QStringLiteral("Nudora: The Do-Not-Disturb Light"));
    }

    // The raw text of the file, in which tests look for key=value.
    QByteArray settingsFile() const
    {
        return readFile(nudora->settingsFolder() + QStringLiteral("/settings.ini"));
    }

private slots:
    // Everything Nudora finds on its desktop must be in place before init first starts it: bus,
    // display, watcher and notices. A failure here makes Qt Test skip the test functions.
    void initTestCase()
    {
        QVERIFY(configHome.isValid());
        // Without forking, the daemon stays the child that cleanupTestCase can terminate. It
        // prints its address on standard output, where it is read below.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
        QVERIFY2(bus.waitForStarted(), "dbus-daemon (package dbus) is needed");
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 20000);
        busAddress = QString::fromLatin1(bus.readLine().trimmed());

        // With -displayfd the server picks a free display number and writes it to standard output
        // once it is ready. This avoids clashes with other X servers and a guess at the starting
        // time.
        display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY2(display.waitForStarted(), "Xvfb (package xvfb) is needed");
        QTRY_VERIFY_WITH_TIMEOUT(display.canReadLine(), 20000);
        // The server writes only the number: 99 becomes ":99".
        displayName = QLatin1Char(':') + QString::fromLatin1(display.readLine().trimmed());

        connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(busAddress, QStringLiteral("tray-test")));
        QVERIFY(connection->isConnected());
        // The object comes before the service name, so whoever sees the name appear finds the
        // object there. The properties must be exported too, since the presence of a host is one
        // of them.
        QVERIFY(connection->registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                           QDBusConnection::ExportAllSlots |
                                               QDBusConnection::ExportAllProperties |
                                               QDBusConnection::ExportAllSignals));
        QVERIFY(connection->registerService(watcherService));
        QVERIFY(connection->registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), &notifications,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(connection->registerService(QStringLiteral("org.freedesktop.Notifications")));

        x11 = std::make_unique<X11Windows>(displayName);
        QVERIFY(x11->isConnected());
    }

    void cleanupTestCase()
    {
        // The X connection is closed while its server still runs. The bus connection may be
        // missing if initTestCase failed early, hence the check.
        x11.reset();
        if (connection)
            QDBusConnection::disconnectFromBus(QStringLiteral("tray-test"));
        for (QProcess *process : {&display, &bus}) {
            process->terminate();
            process->waitForFinished();
        }
    }

    // Runs before each test function and before each row of its data, so settings changed through
    // the menu do not carry over.
    void init()
    {
        nudora = std::make_unique<NudoraProcesses>();
        QVERIFY(nudora->isValid());
        // Cleared before the start, since a name left from the previous process would end the wait
        // below at once.
        watcher.items.clear();
        notifications.notices.clear();
        runnerOutput.clear();
        desktop = QProcessEnvironment();
        desktop.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        desktop.insert(QStringLiteral("DISPLAY"), displayName);
        desktop.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        desktop.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
        runner = nudora->start({}, desktop);
        // Waiting also runs the event loop that delivers the registration to the watcher. Together
        // with the green report this gives the tests a fixed starting point: an item to call and
        // the status Available.
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.items.isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(runnerReports().contains(NudoraProcesses::reportOf(0, 255, 0)),
                                 30000);
    }

    void cleanup()
    {
        // Also runs after a failure, when init may not have got as far as a runner. The process is
        // stopped before the NudoraProcesses that started it goes.
        if (runner)
            NudoraProcesses::stop(*runner);
        runner.reset();
        nudora.reset();
    }

    void iconShowsTheCurrentStatus()
    {
        QCOMPARE(toolTipTitle(), QStringLiteral("Available"));
        QCOMPARE(iconCentre(), QColor(0, 255, 0));

        // A status switched elsewhere (here: by a later start) shows too.
        QCOMPARE(nudora->run({QStringLiteral("--status"), QStringLiteral("3")}).exitCode, 0);
        QTRY_COMPARE(toolTipTitle(), QStringLiteral("Do Not Disturb"));
        // Compared once, without waiting, so the test also requires the icon to have changed by
        // the time the tool tip has.
        QCOMPARE(iconCentre(), QColor(255, 0, 0));
        QCOMPARE(nudora->run({QStringLiteral("--color"), QStringLiteral("#0000ff")}).exitCode, 0);
        QTRY_COMPARE(iconCentre(), QColor(0, 0, 255));
    }

    // Compares the flattened menu, so it checks labels and their order but not which submenu an
    // entry is in. Empty labels are separators.
    void menuLists()
    {
        const QList<MenuEntry> entries = menuEntries();
        QStringList labels;
        for (const MenuEntry &entry : entries)
            labels << entry.label;
        const QStringList expected = {"Available",
                                      "Busy",
                                      "Do Not Disturb",
                                      "",
                                      "Show Nudora",
                                      "",
                                      "Options",
                                      "Keep running in the tray when closed",
                                      "Start at login",
                                      "Turn the light off when Nudora quits",
                                      "",
                                      "During calls",
                                      "Change nothing",
                                      "Available",
                                      "Busy",
                                      "Do Not Disturb",
                                      "Turn the light off while the screen is locked",
                                      "",
                                      "",
                                      "Disconnect Slack",
                                      "Follow Slack",
                                      "When Slack's Do Not Disturb is on",
                                      "Change nothing",
                                      "Available",
                                      "Busy",
                                      "Do Not Disturb",
                                      "When Slack shows another status",
                                      "Change nothing",
                                      "Available",
                                      "Busy",
                                      "Do Not Disturb",
                                      "",
                                      "MQTT…",
                                      "",
                                      "Quit"};
        // A mismatch returns from the test here, so the indexes below are within the list. Entries
        // 7 to 9 are the three that follow "Options".
        QCOMPARE(labels, expected);
        // With a tray, every option can be chosen; all start off.
        for (int index = 7; index <= 9; ++index) {
            QVERIFY(entries[index].enabled);
            QCOMPARE(entries[index].toggleState, 0);
        }
    }

    void clickingStatuses()
    {
        QVERIFY(click(QStringLiteral("Busy")));
        // Taking the last report is possible because init has already seen one.
        QTRY_COMPARE(runnerReports().last(), NudoraProcesses::reportOf(255, 255, 0));
        QTRY_COMPARE(toolTipTitle(), QStringLiteral("Busy"));
        QCOMPARE(iconCentre(), QColor(255, 255, 0));
        QCOMPARE(nudora->run({QStringLiteral("--current")}).out, QStringLiteral("Busy\t#ffff00\n"));
        QVERIFY(click(QStringLiteral("Show Nudora")));
        QCOMPARE(runner->state(), QProcess::Running);
    }

    void clickingOptions()
    {
        QVERIFY(click(QStringLiteral("Keep running in the tray when closed")));
        // Polled, because the answer to the click does not promise that the file has been written.
        QTRY_VERIFY(settingsFile().contains("keepRunningInTray=true"));
        QTRY_COMPARE(
            entryLabelled(QStringLiteral("Keep running in the tray when closed")).toggleState, 1);

        const QString entry =
            configHome.filePath(QStringLiteral("autostart/io.github.nudora.Nudora.desktop"));
        QVERIFY(click(QStringLiteral("Start at login")));
        QTRY_VERIFY(QFile::exists(entry));
        // The second click takes the entry away again, which also leaves the shared configHome as
        // it was. The first must have taken effect before it, or the two changes could not be told
        // apart.
        QVERIFY(click(QStringLiteral("Start at login")));
        QTRY_VERIFY(!QFile::exists(entry));

        // From the Options submenu, which has every option of the window's.
        const QString lockOption = QStringLiteral("Turn the light off while the screen is locked");
        // Unlike the options checked in menuLists, this one starts on, so the click turns it off.
        QCOMPARE(entryLabelled(lockOption).toggleState, 1);
        QVERIFY(click(lockOption));
        QTRY_VERIFY(settingsFile().contains("turnLightOffWhileLocked=false"));
        QTRY_COMPARE(entryLabelled(lockOption).toggleState, 0);

        QVERIFY(click(QStringLiteral("Turn the light off when Nudora quits")));
        // The option must be in effect before Nudora quits, since the last report checked below, a
        // dark light, depends on it.
        QTRY_VERIFY(settingsFile().contains("turnLightOffOnQuit=true"));
        QVERIFY(click(QStringLiteral("Quit")));
        QVERIFY(runner->waitForFinished(20000));
        QVERIFY2(runner->exitCode() == 0, whyFailed(*runner).constData());
        QCOMPARE(runnerReports().last(), NudoraProcesses::reportOf(0, 0, 0));
    }

    // With the option on, closing the window hides it into the tray: Nudora
    // keeps running and driving the light, and says once where it went.
    void closingKeepsRunningInTheTray()
    {
        QVERIFY(click(QStringLiteral("Keep running in the tray when closed")));
        QTRY_VERIFY(settingsFile().contains("keepRunningInTray=true"));
        std::uint32_t window = 0;
        // The assignment sits inside the macro so that each try looks the window up again and the
        // last result is kept for the steps that follow.
        QTRY_VERIFY((window = nudoraWindow()) != 0);
        QTRY_VERIFY(x11->isShown(window));
        // Marks where the reports of this part begin. If there were 3, mid(3) below must be
        // exactly one yellow report; anything sent because of the closing would make the list
        // longer.
        const int reportsBefore = runnerReports().size();

        x11->requestClose(window);
        QTRY_VERIFY(!x11->isShown(window));
        QTRY_COMPARE(notifications.notices.size(), 1);
        const Notifications::Notice notice = notifications.notices.first();
        QCOMPARE(notice.summary, QStringLiteral("Nudora keeps running"));
        QVERIFY2(notice.body.contains(QLatin1String("in the tray")), qPrintable(notice.body));
        // Still running: the tray still switches the light, and closing
        // itself sent nothing to it.
        QVERIFY(click(QStringLiteral("Busy")));
        QTRY_COMPARE(runnerReports().mid(reportsBefore),
                     QList<QByteArray>{NudoraProcesses::reportOf(255, 255, 0)});
        QCOMPARE(runner->state(), QProcess::Running);

        // Shown from the tray and closed again: hidden again, no second notice.
        QVERIFY(click(QStringLiteral("Show Nudora")));
        // Uses the same window id as before, so the window must have been hidden and not
        // destroyed.
        QTRY_VERIFY(x11->isShown(window));
        x11->requestClose(window);
        QTRY_VERIFY(!x11->isShown(window));
        QVERIFY(click(QStringLiteral("Do Not Disturb")));
        QTRY_COMPARE(runnerReports().last(), NudoraProcesses::reportOf(255, 0, 0));
        // Checked after the light has changed, which gives a second notice time to arrive.
        QCOMPARE(notifications.notices.size(), 1);
        QCOMPARE(runner->state(), QProcess::Running);
    }

    // With the option off (the default), closing the window quits and leaves
    // the light as it is; nothing is said.
    void startInTheTray_data()
    {
        QTest::addColumn<bool>("keepInTray");
        QTest::newRow("kept in the tray") << true;
        QTest::newRow("not kept in the tray") << false;
    }

    // A start with --in-tray (the start at login) shows only the tray icon
    // while closing would keep Nudora in the tray, and the window otherwise.
    // A later start with it shows the window, as one without it does.
    void startInTheTray()
    {
        // The process from init serves only to set the option and is then quit. The next one is
        // started from the same NudoraProcesses.
        QFETCH(bool, keepInTray);
        if (keepInTray) {
            QVERIFY(click(QStringLiteral("Keep running in the tray when closed")));
            QTRY_VERIFY(settingsFile().contains("keepRunningInTray=true"));
        }
        QVERIFY(click(QStringLiteral("Quit")));
        QVERIFY(runner->waitForFinished(20000));
        QVERIFY2(runner->exitCode() == 0, whyFailed(*runner).constData());
        // Both hold what the first process left, which would satisfy the waits below before the
        // second is up.
        watcher.items.clear();
        runnerOutput.clear();

        runner = nudora->start({QStringLiteral("--in-tray")}, desktop);
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.items.isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(runnerReports().contains(NudoraProcesses::reportOf(0, 255, 0)),
                                 30000);
        std::uint32_t window = 0;
        if (!keepInTray) {
            QTRY_VERIFY((window = nudoraWindow()) != 0);
            QTRY_VERIFY(x11->isShown(window));
            return;
        }
        // Answering, it is past the point where a shown window has painted.
        QCOMPARE(nudora->run({QStringLiteral("--current")}).out,
                 QStringLiteral("Available\t#00ff00\n"));
        // Either is right: a window that was never made, or one that exists but is not shown.
        window = nudoraWindow();
        QVERIFY(window == 0 || !x11->isShown(window));
        QCOMPARE(runner->state(), QProcess::Running);

        // This start ends with code 0 while the first process keeps running, and the window that
        // was hidden must now appear.
        QCOMPARE(nudora->run({QStringLiteral("--in-tray")}).exitCode, 0);
        QTRY_VERIFY((window = nudoraWindow()) != 0);
        QTRY_VERIFY(x11->isShown(window));
    }

    void closingQuitsWithoutTheOption()
    {
        std::uint32_t window = 0;
        QTRY_VERIFY((window = nudoraWindow()) != 0);
        QTRY_VERIFY(x11->isShown(window));
        x11->requestClose(window);
        QVERIFY(runner->waitForFinished(20000));
        // Comes before the exit code, which means something only after a normal exit.
        QCOMPARE(runner->exitStatus(), QProcess::NormalExit);
        QVERIFY2(runner->exitCode() == 0, whyFailed(*runner).constData());
        // Still the green from the start: quitting sent no other colour after it.
        QCOMPARE(runnerReports().last(), NudoraProcesses::reportOf(0, 255, 0));
        QVERIFY(notifications.notices.isEmpty());
    }

    void quitLeavesTheLight_data()
    {
        QTest::addColumn<bool>("keepInTray");
        QTest::addColumn<bool>("fromCommandLine");
        QTest::newRow("tray menu") << false << false;
        QTest::newRow("tray menu, kept in the tray") << true << false;
        QTest::newRow("--quit, kept in the tray") << true << true;
    }

    // Quitting quits, also while closing would keep Nudora in the tray, and
    // says nothing; without the option to turn it off the light keeps its
    // colour.
    void quitLeavesTheLight()
    {
        QFETCH(bool, keepInTray);
        QFETCH(bool, fromCommandLine);
        if (keepInTray) {
            QVERIFY(click(QStringLiteral("Keep running in the tray when closed")));
            QTRY_VERIFY(settingsFile().contains("keepRunningInTray=true"));
        }
        // Kept for the wait at the end, which asks the bus whether this name is gone.
        const QString item = watcher.items.value(0);
        if (fromCommandLine)
            QCOMPARE(nudora->run({QStringLiteral("--quit")}).exitCode, 0);
        else
            QVERIFY(click(QStringLiteral("Quit")));
        QVERIFY(runner->waitForFinished(20000));
        QVERIFY2(runner->exitCode() == 0, whyFailed(*runner).constData());
        QCOMPARE(runnerReports().last(), NudoraProcesses::reportOf(0, 255, 0));
        // Once the bus has seen Nudora go, whatever it sent has come.
        QTRY_VERIFY(!connection->interface()->isServiceRegistered(item).value());
        // Calls that have arrived wait as events for this thread. Without this, a notice could
        // still be queued and the check below would pass wrongly.
        QCoreApplication::processEvents();
        QVERIFY(notifications.notices.isEmpty());
    }
};

// Without a GUI application the test process needs no display of its own, which it could not have
// yet: Xvfb starts only in initTestCase.
QTEST_GUILESS_MAIN(TestTray)
#include "tst_tray.moc"
