// Slack delivery with the application's own timings, against the local HTTPS
// test server:
//   burst   20 status clicks within one second (one every 45 ms); counts the
//           requests the server got and times the last status's arrival
//           after the last click.
//   outage  the server stops listening (refused connections) while a status
//           is chosen, for --outage-seconds (60 by default); times the
//           arrival of the current status after the server is back.
//   idle    once the status has arrived: whether the publisher still waits,
//           and the timers registered on the window and everything in it.
// Prints one JSON line.

#include "benchprocess.h"
#include "hidapi_fake.h"
#include "slackbench.h"

#include "core/nudoracore.h"
#include "slack/slackstatuspublisher.h"
#include "status/status.h"
#include "ui/mainwindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr int burstClicks = 20;
constexpr int burstSpacingMs = 45; // 20 clicks within 855 ms

QString statusText(const FakeSlackServer::Request &request)
{
    const QString profile = decodeForm(request.body).value(0).second;
    return QJsonDocument::fromJson(profile.toUtf8())
        .object()
        .value(QStringLiteral("status_text"))
        .toString();
}

// Whether the last request the server accepted carried this status.
bool lastAccepted(const FakeSlackServer &server, const QString &name)
{
    for (int i = server.requests().size() - 1; i >= 0; --i) {
        if (server.requests()[i].accepted)
            return statusText(server.requests()[i]) == name;
    }
    return false;
}

// Runs the event loop until done() or the time-out; the milliseconds it took,
// or -1 on time-out.
qint64 waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return -1;
        QTest::qWait(5);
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

} // namespace

int main(int argc, char *argv[])
{
    prepareBenchProcess();
    QApplication application(argc, argv);
    int outageSeconds = 60;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--outage-seconds") == 0)
            outageSeconds = std::atoi(argv[i + 1]);
    }
    HidFake::reset();

    const SlackBench slack;
    if (!slack.isValid())
        return 1;
    FakeSlackServer *server = &slack.server();

    NudoraCore core;
    core.start();
    MainWindow window(core);
    window.show();
    QCoreApplication::processEvents();
    auto button = [&window](int number) {
        return window.findChild<QPushButton *>(QStringLiteral("statusButton%1").arg(number));
    };
    const SlackStatusPublisher::Timing timing; // the application's
    const int minimumIntervalMs = static_cast<int>(timing.minimumInterval.count());
    const int retryCapMs = static_cast<int>(timing.retryCap.count());
    auto *publisher = core.findChild<SlackStatusPublisher *>();

    // Burst: statuses 2, 3, 1, 2, ... ; the last click is status 2 ("Busy").
    // Click n is due burstSpacingMs * n after the first, events handled between.
    QString last;
    QElapsedTimer burstClock;
    burstClock.start();
    for (int click = 0; click < burstClicks; ++click) {
        while (burstClock.elapsed() < click * burstSpacingMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const int number = (click + 1) % 3 + 1;
        button(number)->click();
        last = defaultStatuses[static_cast<size_t>(number - 1)].name;
    }
    const qint64 burstSpanMs = burstClock.elapsed();
    const qint64 burstArrivalMs =
        waitUntil([&] { return lastAccepted(*server, last); }, 10 * minimumIntervalMs);
    QTest::qWait(minimumIntervalMs + 200);
    const int burstRequests = server->requests().size();

    // Outage: a status chosen while the server is away arrives once it is back.
    server->reset();
    server->beginOutage();
    button(3)->click();
    const QString wanted = defaultStatuses[2].name;
    QTest::qWait(outageSeconds * 1000);
    const bool retryWaitingAtReturn = publisher->isWaiting();
    if (!server->endOutage()) {
        std::fprintf(stderr, "the test server did not listen again\n");
        return 1;
    }
    const qint64 recoveryMs =
        waitUntil([&] { return lastAccepted(*server, wanted); }, retryCapMs + 30000);

    // Idle: nothing left to send.
    QTest::qWait(200);
    const bool waitingWhenIdle = publisher->isWaiting();
    const int windowTimers = timersOf(&window);

    std::printf("{\"burst_clicks\": %d, \"burst_window_ms\": %lld, \"burst_requests\": %d, "
                "\"burst_last_arrival_ms\": %lld, \"outage_s\": %d, "
                "\"retry_waiting_at_return\": %s, \"recovery_ms\": %lld, "
                "\"retry_cap_ms\": %d, \"waiting_when_idle\": %s, \"window_timers_idle\": %d}\n",
                burstClicks, static_cast<long long>(burstSpanMs), burstRequests,
                static_cast<long long>(burstArrivalMs), outageSeconds,
                retryWaitingAtReturn ? "true" : "false", static_cast<long long>(recoveryMs),
                retryCapMs, waitingWhenIdle ? "true" : "false", windowTimers);
    return 0;
}
