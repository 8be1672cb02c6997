// Yardstick (c): the application's main-window form of yardstick (a), and the
// services the application keeps while it runs, with no logic of its own: a
// local server listening in the runtime folder, udev's monitor of hidraw
// devices read through a QSocketNotifier, and hidapi initialised with the
// light enumerated. It links the hidapi the application's start-up program
// links (the simulated light), so that the ratio to it is what the
// application's own code costs.

#include "firstpaint.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <hidapi.h>
#include <libudev.h>

#include <cstdio>
#include <memory>

namespace {

constexpr unsigned short lightVendorId = 0x04D8;
constexpr unsigned short lightProductId = 0xEC24;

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

    QLocalServer server;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString name = QDir(runtime).filePath(
        QStringLiteral("nudora-services-%1.socket").arg(QCoreApplication::applicationPid()));
    if (!server.listen(name)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }

    FirstPaintProbe probe(&window, [] { QCoreApplication::quit(); });
    window.show();
    const int exitCode = application.exec();
    hid_exit();
    return exitCode;
}
