// Plug-in to colour report: the application's window on a light emulated with
// umockdev (real libudev monitor, real hidapi-hidraw), plugged in and out again
// and again. Runs under umockdev-wrapper. Prints one JSON line: the settle
// time; the median and largest time from the plug-in to the moment the
// window's report has been written to the light, after the watcher settled;
// and, as context, the same from the start of the emulator's plug-in call, the
// time umockdev takes to build the devices before it announces them, the time
// of the window's part alone (reopen and report), and hidapi's bare hid_open +
// hid_write + hid_close of the same report as a yardstick.
//
// The plug-in is the moment the system announces the light: umockdev starting
// to send the hidraw device's "add" event, which it does last, once the sysfs
// devices and the answering node exist (as udev announces a device once it is
// ready). Building the fake sysfs beforehand is the emulator's stand-in for the
// kernel's work, which a real system does outside this process.

// GLib's header first: GLib uses the word "signals", which Qt defines.
#include <glib.h>

#include "benchprocess.h"
#include "emulatedlight.h"

#include "core/nudoracore.h"
#include "device/lightdevice.h"
#include "device/lightwatcher.h"
#include "settings/settingsstore.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <hidapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int settleMs = static_cast<int>(LightWatcher::settleTime.count());
constexpr int plugIns = 30;
constexpr int timeoutMs = 5000;
// Between an unplug and the next plug-in the window answers the unplug (its
// message, repainted); a person's hand takes far longer than this.
constexpr int restMs = 100;

// The moment umockdev starts sending the "add" event of a hidraw device, from
// its debug message just before the send, on the given clock.
struct Announcement {
    const QElapsedTimer *clock = nullptr;
    double ms = -1;
};

void noteAnnouncement(const gchar *domain, GLogLevelFlags level, const gchar *message,
                      gpointer data)
{
    auto *announcement = static_cast<Announcement *>(data);
    if (std::strstr(message, "sending uevent add for device") &&
        std::strstr(message, "/hidraw/hidraw")) {
        announcement->ms = announcement->clock->nsecsElapsed() / 1e6;
    }
    g_log_default_handler(domain, level, message, nullptr);
}

void rest(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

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

    NudoraCore core;
    core.start();
    MainWindow window(core);
    window.show();
    auto *watcher = core.findChild<LightWatcher *>();
    QElapsedTimer clock;
    Announcement announcement{&clock};
    g_log_set_handler(nullptr, G_LOG_LEVEL_DEBUG, noteAnnouncement, &announcement);
    double reportedMs = -1;
    // Connected after the window: runs once the window's report is written.
    QObject::connect(watcher, &LightWatcher::lightPluggedIn,
                     [&] { reportedMs = clock.nsecsElapsed() / 1e6; });

    std::vector<double> plugToReportMs;
    std::vector<double> callToReportMs;
    std::vector<double> announceMs;
    std::vector<double> reportMs;
    std::vector<double> bareMs;
    for (int plugIn = 0; plugIn < plugIns; ++plugIn) {
        const int writesBefore = light.writes().size();
        reportedMs = -1;
        announcement.ms = -1;
        clock.start();
        light.plugIn();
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
        if (announcement.ms < 0) {
            std::fprintf(stderr, "umockdev did not tell when it sent \"add\"\n");
            return 1;
        }
        plugToReportMs.push_back(reportedMs - announcement.ms);
        callToReportMs.push_back(reportedMs);
        announceMs.push_back(announcement.ms);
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
        rest(restMs);
    }

    const double middle = median(plugToReportMs);
    std::printf("{\"plug_ins\": %d, \"settle_ms\": %d, \"plug_to_report_ms_median\": %.3f, "
                "\"plug_to_report_ms_max\": %.3f, \"over_settle_ms_median\": %.3f, "
                "\"call_to_report_ms_median\": %.3f, \"announce_ms_median\": %.3f, "
                "\"report_ms_median\": %.3f, \"bare_open_write_close_ms_median\": %.3f}\n",
                plugIns, settleMs, middle,
                *std::max_element(plugToReportMs.begin(), plugToReportMs.end()), middle - settleMs,
                median(callToReportMs), median(announceMs), median(reportMs), median(bareMs));
    return 0;
}
