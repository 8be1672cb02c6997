// Plug-in to colour report: the application's window on a light emulated with
// umockdev (real libudev monitor, real hidapi-hidraw), plugged in and out again
// and again. Runs under umockdev-wrapper. Prints one JSON line: the settle
// time; the median and largest time from the plug-in (the emulated devices
// and their "add" event created) to the moment the window's report has been
// written to the light, after the watcher settled; and, to break that down,
// the time umockdev takes to create the devices, the time of the window's
// part alone (reopen and report), and hidapi's bare hid_open + hid_write +
// hid_close of the same report as a yardstick.

#include "benchprocess.h"
#include "emulatedlight.h"

#include "device/lightdevice.h"
#include "device/lightwatcher.h"
#include "status/settingsstore.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <hidapi.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int plugIns = 30;
constexpr int timeoutMs = 5000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (!EmulatedLight::underPreload()) {
        std::fprintf(stderr, "run under umockdev-wrapper\n");
        return 2;
    }
    prepareBenchProcess();
    QApplication application(argc, argv);
    EmulatedLight light; // before the window, whose udev monitor it serves
    QTemporaryDir directory;
    overrideSettingsDirectory(directory.path());

    MainWindow window;
    window.show();
    auto *watcher = window.findChild<LightWatcher *>();
    QElapsedTimer clock;
    double reportedMs = -1;
    // Connected after the window: runs once the window's report is written.
    QObject::connect(watcher, &LightWatcher::lightPluggedIn,
                     [&] { reportedMs = clock.nsecsElapsed() / 1e6; });

    std::vector<double> plugToReportMs;
    std::vector<double> plugInCallMs;
    std::vector<double> reportMs;
    std::vector<double> bareMs;
    for (int plugIn = 0; plugIn < plugIns; ++plugIn) {
        const int writesBefore = light.writes().size();
        reportedMs = -1;
        clock.start();
        light.plugIn();
        plugInCallMs.push_back(clock.nsecsElapsed() / 1e6);
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(watcher, &LightWatcher::lightPluggedIn, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        timeout.start(timeoutMs);
        loop.exec();
        if (reportedMs < 0 || light.writes().size() != writesBefore + 1) {
            std::fprintf(stderr, "plug-in %d brought no report\n", plugIn + 1);
            return 1;
        }
        plugToReportMs.push_back(reportedMs);
        // The window's part alone: the reopen and the report, as after the settle.
        clock.start();
        emit watcher->lightPluggedIn();
        reportMs.push_back(reportedMs);
        // Yardstick: hidapi's own open, write and close of the same report.
        const LightDevice::Report report = LightDevice::colorReport(0, 255, 0, 0);
        clock.start();
        hid_device *bare = hid_open(LightDevice::vendorId, LightDevice::productId, nullptr);
        if (!bare || hid_write(bare, report.data(), report.size()) != int(report.size())) {
            std::fprintf(stderr, "the bare open and write failed\n");
            return 1;
        }
        hid_close(bare);
        bareMs.push_back(clock.nsecsElapsed() / 1e6);
        light.unplug();
        QCoreApplication::processEvents();
    }

    const double middle = median(plugToReportMs);
    std::printf("{\"plug_ins\": %d, \"settle_ms\": %d, \"plug_to_report_ms_median\": %.3f, "
                "\"plug_to_report_ms_max\": %.3f, \"over_settle_ms_median\": %.3f, "
                "\"plug_in_call_ms_median\": %.3f, \"report_ms_median\": %.3f, "
                "\"bare_open_write_close_ms_median\": %.3f}\n",
                plugIns, LightWatcher::settleMilliseconds, middle,
                *std::max_element(plugToReportMs.begin(), plugToReportMs.end()),
                middle - LightWatcher::settleMilliseconds, median(plugInCallMs), median(reportMs),
                median(bareMs));
    return 0;
}
