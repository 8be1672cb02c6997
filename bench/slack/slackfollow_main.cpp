// Following Slack with the application's timings but a read interval of
// --interval-seconds (2 by default), against the local HTTPS test server:
//   off     the follower not following: requests and timers over 3 s;
//   idle    following with nothing changing for --idle-seconds (20 by
//           default): requests, CPU time and resident memory added since
//           before the first read;
//   change  Do Not Disturb switched on and off in the workspace --changes
//           times (5), each at another moment of the interval: the time
//           until the light shows the change.
// Prints one JSON line.

#include "benchprocess.h"
#include "hidapi_fake.h"
#include "slackbench.h"

#include "control/statuscontroller.h"
#include "slack/slackfollower.h"
#include "slack/slackstatuspublisher.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

qint64 waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return -1;
        QTest::qWait(1);
    }
    return clock.elapsed();
}

int timersOf(QObject *root)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    int count = dispatcher->registeredTimers(root).size();
    for (QObject *object : root->findChildren<QObject *>())
        count += dispatcher->registeredTimers(object).size();
    return count;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int argument(int argc, char *argv[], const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    prepareBenchProcess();
    QCoreApplication application(argc, argv);
    const int intervalSeconds = argument(argc, argv, "--interval-seconds", 2);
    const int idleSeconds = argument(argc, argv, "--idle-seconds", 20);
    const int changes = argument(argc, argv, "--changes", 5);
    HidFake::reset();

    const SlackBench slack;
    if (!slack.isValid())
        return 1;
    FakeSlackServer &server = slack.server();
    server.serveWorkspace(FakeSlackServer::Workspace());

    StatusController controller(defaultStatuses);
    controller.chooseStatus(1);
    controller.connectSlack({QStringLiteral("xoxp-1111-2222-bench-token"), {}, {}});
    SlackFollower follower(controller.slackPublisher());
    follower.setStatuses(defaultStatuses);
    SlackFollower::Timing timing; // the application's, but the interval
    timing.readInterval = std::chrono::seconds(intervalSeconds);
    follower.setTiming(timing);
    QObject::connect(&follower, &SlackFollower::decisionChanged, &controller,
                     &StatusController::setSlackDecision);

    // Off.
    QTest::qWait(3000);
    const int offRequests = server.requests().size();
    const int offTimers = timersOf(&follower);

    // Idle following.
    const long rssBefore = residentKiB();
    const double cpuBefore = cpuSeconds();
    follower.setFollowing(true);
    QTest::qWait(idleSeconds * 1000);
    const double idleCpu = cpuSeconds() - cpuBefore;
    const long rssAdded = residentKiB() - rssBefore;
    const int idleRequests = server.requests().size();
    // Two requests a read.
    const int reads = std::max(1, idleRequests / 2);

    // Changes, each at another moment of the interval.
    std::vector<qint64> latencies;
    for (int i = 0; i < changes; ++i) {
        QTest::qWait(intervalSeconds * 1000 * (i + 1) / (changes + 1));
        const bool on = i % 2 == 0;
        server.workspace().snoozeEnabled = on;
        const QString wanted = on ? defaultStatuses[2].name : defaultStatuses[0].name;
        latencies.push_back(waitUntil([&] { return controller.shownStatus().name == wanted; },
                                      (intervalSeconds + 10) * 1000));
    }
    std::vector<qint64> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());

    std::printf("{\"interval_s\": %d, \"off_requests\": %d, \"off_timers\": %d, "
                "\"idle_s\": %d, \"idle_requests\": %d, \"reads\": %d, "
                "\"cpu_ms_per_read\": %.3f, \"rss_added_kib\": %ld, "
                "\"change_latency_ms_max\": %lld, \"change_latency_ms_median\": %lld}\n",
                intervalSeconds, offRequests, offTimers, idleSeconds, idleRequests, reads,
                1000 * idleCpu / reads, rssAdded, static_cast<long long>(sorted.back()),
                static_cast<long long>(sorted[sorted.size() / 2]));
    return 0;
}
