// Call detection against a PulseAudio daemon of the program's own (a null
// microphone "mic"), with the status controller on the hidapi fake and a
// status chosen for calls:
//   nudora_bench_callreport            microphone opened to light report
//   nudora_bench_callreport --idle S   idle S seconds with call detection and
//                                      the away watcher on
// Prints one JSON line.
//
// Latency: parecord is started again and again; the time runs from the start
// of the process (QProcess::start) to the report of the call status handed to
// hidapi; then parecord is stopped and the report of the user's status awaited.
// Memory: VmRSS and Pss (smaps_rollup) before and after the watcher's start
// (the sound server's client library is loaded only by the start).
// Idle: the timer events the whole thread receives and the CPU time of the
// process, while nothing records.

#include "benchmeasure.h"
#include "benchprocess.h"
#include "hidapi_fake.h"
#include "soundserver.h"

#include "control/statuscontroller.h"
#include "device/lightdevice.h"
#include "presence/awaywatcher.h"
#include "presence/callwatcher.h"
#include "status/status.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int recordings = 30;
constexpr int callStatus = 3;

int measureIdle(int seconds, CallWatcher &watcher)
{
    auto *away = createAwayWatcher(&watcher);
    TimerEventCount timers;
    QCoreApplication::instance()->installEventFilter(&timers);
    const double cpuStart = processCpuMs();
    idleFor(std::chrono::seconds(seconds));
    std::printf("{\"idle_s\": %d, \"timer_events\": %d, \"cpu_ms\": %.1f, \"in_call\": %s, "
                "\"away_available\": %s}\n",
                seconds, timers.events, processCpuMs() - cpuStart,
                watcher.isInCall() ? "true" : "false", away->available() ? "true" : "false");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    prepareBenchProcess();
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int idleSeconds =
        arguments.value(1) == QLatin1String("--idle") ? arguments.value(2).toInt() : 0;

    SoundServer server; // points this process and its children at the daemon
    if (!server.start()) {
        std::fprintf(stderr, "the sound server did not start\n");
        return 1;
    }
    HidFake::reset();
    const QByteArray callReport = lightReportFor(defaultStatuses[callStatus - 1].color);
    const QByteArray userReport = lightReportFor(defaultStatuses[0].color);
    QElapsedTimer clock;
    double callReportMs = -1;
    bool userReported = false;
    HidFake::setWriteObserver([&](const QByteArray &written) {
        if (written == callReport && callReportMs < 0)
            callReportMs = clock.nsecsElapsed() / 1e6;
        else if (written == userReport)
            userReported = true;
    });

    StatusController controller(defaultStatuses);
    controller.chooseStatus(1);
    controller.setCallStatus(callStatus);
    CallWatcher watcher;
    QObject::connect(&watcher, &CallWatcher::inCallChanged, &controller,
                     &StatusController::setInCall);

    const long rssBeforeKib = procField(QStringLiteral("/proc/self/status"), "VmRSS");
    const long pssBeforeKib = procField(QStringLiteral("/proc/self/smaps_rollup"), "Pss");
    watcher.start();
    // Connected once the watcher has had the server's answers.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    const long rssAfterKib = procField(QStringLiteral("/proc/self/status"), "VmRSS");
    const long pssAfterKib = procField(QStringLiteral("/proc/self/smaps_rollup"), "Pss");
    if (idleSeconds > 0)
        return measureIdle(idleSeconds, watcher);

    std::vector<double> startToReportMs;
    for (int recording = 0; recording < recordings; ++recording) {
        callReportMs = -1;
        userReported = false;
        QProcess parecord;
        parecord.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        clock.start();
        parecord.start(
            QStringLiteral("parecord"),
            {QStringLiteral("--raw"), QStringLiteral("--device=mic"), QStringLiteral("/dev/null")});
        if (!waitFor([&] { return callReportMs >= 0; })) {
            std::fprintf(stderr, "recording %d brought no call report\n", recording + 1);
            return 1;
        }
        startToReportMs.push_back(callReportMs);
        parecord.terminate();
        parecord.waitForFinished(10000);
        if (!waitFor([&] { return userReported; })) {
            std::fprintf(stderr, "the end of recording %d brought no report\n", recording + 1);
            return 1;
        }
    }
    std::printf("{\"recordings\": %d, \"start_to_report_ms_median\": %.1f, "
                "\"start_to_report_ms_min\": %.1f, \"start_to_report_ms_p90\": %.1f, "
                "\"start_to_report_ms_max\": %.1f, \"rss_kib_before\": %ld, "
                "\"rss_kib_after\": %ld, \"pss_kib_before\": %ld, \"pss_kib_after\": %ld}\n",
                recordings, percentile(startToReportMs, 0.5), percentile(startToReportMs, 0.0),
                percentile(startToReportMs, 0.9), percentile(startToReportMs, 1.0), rssBeforeKib,
                rssAfterKib, pssBeforeKib, pssAfterKib);
    return 0;
}
