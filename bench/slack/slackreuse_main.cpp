// Slack connection reuse: ten status changes in a row, each after the reply
// to the previous one has arrived, against the local HTTPS test server. Prints
// one JSON line: connections accepted and TLS handshakes completed on the
// server side, requests served, whether any click waited for its reply, and
// the times of the clicks and of the round trips.

#include "benchprocess.h"
#include "hidapi_fake.h"
#include "slackbench.h"

#include "core/nudoracore.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int statusChanges = 10;
constexpr int replyTimeoutMs = 10000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    prepareBenchProcess();
    QApplication application(argc, argv);
    HidFake::reset();

    const SlackBench slack;
    if (!slack.isValid())
        return 1;
    FakeSlackServer &server = slack.server();

    NudoraCore core;
    core.start();
    MainWindow window(core);
    window.show();
    QCoreApplication::processEvents();

    int replies = 0;
    bool repliedBeforeReturn = false;
    std::vector<double> clickMs;
    std::vector<double> roundTripMs;
    QNetworkAccessManager *manager = nullptr;
    for (int change = 0; change < statusChanges; ++change) {
        // Statuses 2, 3, 1, 2, ...: every click changes the status.
        const QString name = QStringLiteral("statusButton%1").arg((change + 1) % 3 + 1);
        QPushButton *button = window.findChild<QPushButton *>(name);
        QElapsedTimer clock;
        clock.start();
        button->click();
        clickMs.push_back(clock.nsecsElapsed() / 1e6);
        if (!manager) {
            manager = core.findChild<QNetworkAccessManager *>();
            if (!manager) {
                std::fprintf(stderr, "the click sent no Slack update\n");
                return 1;
            }
            QObject::connect(manager, &QNetworkAccessManager::finished, [&replies] { ++replies; });
        }
        repliedBeforeReturn = repliedBeforeReturn || replies != change;

        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
        timeout.start(replyTimeoutMs);
        if (replies == change)
            loop.exec();
        if (replies != change + 1) {
            std::fprintf(stderr, "no reply to status change %d\n", change + 1);
            return 1;
        }
        roundTripMs.push_back(clock.nsecsElapsed() / 1e6);
    }

    std::printf("{\"status_changes\": %d, \"requests\": %d, \"connections\": %d, "
                "\"handshakes\": %d, \"replied_before_click_returned\": %s, "
                "\"click_ms_max\": %.3f, \"click_ms_median\": %.3f, "
                "\"round_trip_ms_first\": %.3f, \"round_trip_ms_median\": %.3f}\n",
                statusChanges, int(server.requests().size()), server.connectionCount(),
                server.handshakeCount(), repliedBeforeReturn ? "true" : "false",
                *std::max_element(clickMs.begin(), clickMs.end()), median(clickMs),
                roundTripMs.front(), median(roundTripMs));
    return 0;
}
