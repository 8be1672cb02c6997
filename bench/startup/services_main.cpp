// Yardstick (c): the application's main-window form of yardstick (a), and the
// services the application keeps while it runs, with no logic of its own: a
// local server listening in the runtime folder, udev's monitor of hidraw
// devices read through a QSocketNotifier, hidapi initialised with the light
// enumerated, and the bus subscriptions that following the screen lock keeps
// (logind's session and sleep signals on the system bus, the screen savers'
// names, signals and first answers on the session bus). It links the hidapi
// the application's start-up program links (the simulated light), so that
// the ratio to it is what the application's own code costs. With
// "--hold SECONDS" it stays that long after the first paint (for a look at
// its mappings) before it quits.

#include "firstpaint.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QLocalServer>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <hidapi.h>
#include <libudev.h>

#include <cstdio>
#include <memory>

namespace {

constexpr unsigned short lightVendorId = 0x04D8;
constexpr unsigned short lightProductId = 0xEC24;

// Receives the bus signals and answers and does nothing with them.
class BusListener : public QObject
{
    Q_OBJECT

public slots:
    void onSignal(const QDBusMessage &) {}
};

// What following the screen lock asks of the buses at start: on the system
// bus, logind's manager (the session looked up, sleep announced, sleep
// inhibited) and the session's lock signals; on the session bus, each screen
// saver's name watched, its ActiveChanged signal and its state asked for.
void subscribe(BusListener &listener)
{
    const QString logind = QStringLiteral("org.freedesktop.login1");
    const QString manager = QStringLiteral("/org/freedesktop/login1");
    const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        system.connect(logind, manager, managerInterface, QStringLiteral("PrepareForSleep"),
                       &listener, SLOT(onSignal(QDBusMessage)));
        const QString self = QStringLiteral("/org/freedesktop/login1/session/self");
        const QString session = QStringLiteral("org.freedesktop.login1.Session");
        system.connect(logind, self, QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), &listener,
                       SLOT(onSignal(QDBusMessage)));
        system.connect(logind, self, session, QStringLiteral("Lock"), &listener,
                       SLOT(onSignal(QDBusMessage)));
        system.connect(logind, self, session, QStringLiteral("Unlock"), &listener,
                       SLOT(onSignal(QDBusMessage)));
        QDBusMessage lookUp = QDBusMessage::createMethodCall(logind, manager, managerInterface,
                                                             QStringLiteral("GetSessionByPID"));
        lookUp << quint32(QCoreApplication::applicationPid());
        system.callWithCallback(lookUp, &listener, SLOT(onSignal(QDBusMessage)),
                                SLOT(onSignal(QDBusMessage)));
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    const struct {
        const char *service;
        const char *path;
    } screenSavers[] = {
        {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
        {"org.freedesktop.ScreenSaver", "/ScreenSaver"},
        {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    };
    for (const auto &screenSaver : screenSavers) {
        const QString service = QString::fromLatin1(screenSaver.service);
        const QString path = QString::fromLatin1(screenSaver.path);
        new QDBusServiceWatcher(service, session, QDBusServiceWatcher::WatchForOwnerChange,
                                &listener);
        session.connect(service, path, service, QStringLiteral("ActiveChanged"), &listener,
                        SLOT(onSignal(QDBusMessage)));
        session.callWithCallback(
            QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetActive")),
            &listener, SLOT(onSignal(QDBusMessage)), SLOT(onSignal(QDBusMessage)));
    }
}

struct UdevUnref {
    void operator()(udev *context) const { udev_unref(context); }
    void operator()(udev_monitor *monitor) const { udev_monitor_unref(monitor); }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    Ui::MainWindow form;
    form.setupUi(&window);

    const std::unique_ptr<udev, UdevUnref> context{udev_new()};
    const std::unique_ptr<udev_monitor, UdevUnref> monitor{
        context ? udev_monitor_new_from_netlink(context.get(), "udev") : nullptr};
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0) {
        std::fputs("cannot watch udev\n", stderr);
        return 1;
    }
    // Declared after the monitor, so it goes before the monitor's socket.
    QSocketNotifier notifier(udev_monitor_get_fd(monitor.get()), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&monitor] {
        while (udev_device *device = udev_monitor_receive_device(monitor.get()))
            udev_device_unref(device);
    });

    if (hid_init() < 0) {
        std::fputs("cannot initialise hidapi\n", stderr);
        return 1;
    }
    hid_free_enumeration(hid_enumerate(lightVendorId, lightProductId));

    BusListener listener;
    subscribe(listener);

    QLocalServer server;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString name = QDir(runtime).filePath(
        QStringLiteral("nudora-services-%1.socket").arg(QCoreApplication::applicationPid()));
    if (!server.listen(name)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    const QStringList arguments = QCoreApplication::arguments();
    const int holdSeconds =
        arguments.value(1) == QLatin1String("--hold") ? arguments.value(2).toInt() : 0;
    FirstPaintProbe probe(&window, [holdSeconds] {
        QTimer::singleShot(holdSeconds * 1000, QCoreApplication::instance(),
                           &QCoreApplication::quit);
    });
    window.show();
    const int exitCode = application.exec();
    hid_exit();
    return exitCode;
}

#include "services_main.moc"
