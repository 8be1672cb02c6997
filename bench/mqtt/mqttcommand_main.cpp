// MQTT against a mosquitto broker of the program's own, with the status
// controller on the hidapi fake and the bridge connected as the application
// connects it:
//   nudora_bench_mqtt            command published to light report
//   nudora_bench_mqtt --idle S   idle S seconds with MQTT connected
// Prints one JSON line.
//
// Latency: a libmosquitto client of the bench's own, connected beforehand,
// publishes "2" and "3" in turn on <prefix>/set; the time runs from the
// publish call to the report of that status handed to hidapi. The same is
// then timed from the start of a mosquitto_pub process, whose own start and
// connection are part of its figure.
// Memory: VmRSS and Pss (smaps_rollup) before the bridge is configured (the
// MQTT client library not loaded yet, as in a start with MQTT off) and once
// it is connected and has published its state and discovery.
// Idle: the timer events the whole thread receives, the main thread's
// voluntary context switches (its wake-ups) and the CPU time of the process.

#include "benchmeasure.h"
#include "benchprocess.h"
#include "hidapi_fake.h"
#include "mosquittobroker.h"

#include "control/statuscontroller.h"
#include "device/lightdevice.h"
#include "mqtt/mqttbridge.h"
#include "status/status.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLibrary>
#include <QProcess>
#include <QTimer>

#include <mosquitto.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int commands = 30;
constexpr int timeoutMs = 10000;
const QString user = QStringLiteral("bench");
const QString password = QStringLiteral("bench-mqtt-password");
const QString prefix = QStringLiteral("nudora/bench");

long mainThreadWakeUps()
{
    return procField(
        QStringLiteral("/proc/self/task/%1/status").arg(QCoreApplication::applicationPid()),
        "voluntary_ctxt_switches");
}

int measureIdle(int seconds, const MqttBridge &bridge)
{
    TimerEventCount timers;
    QCoreApplication::instance()->installEventFilter(&timers);
    const double cpuStart = processCpuMs();
    const long wakeUpsStart = mainThreadWakeUps();
    // The wait's own wake-up of the main thread is taken off.
    idleFor(std::chrono::seconds(seconds));
    const bool connected = bridge.connectionState() == MqttConnection::State::Connected;
    std::printf("{\"idle_s\": %d, \"timer_events\": %d, \"wake_ups\": %ld, \"cpu_ms\": %.1f, "
                "\"connected\": %s}\n",
                seconds, timers.events, mainThreadWakeUps() - wakeUpsStart - 1,
                processCpuMs() - cpuStart, connected ? "true" : "false");
    return connected ? 0 : 1;
}

// The bench's own publisher, on the library the bridge loaded (so that it
// maps nothing more), its network loop in a thread of libmosquitto's.
class Publisher
{
public:
    explicit Publisher(int port)
        : library(QStringLiteral("mosquitto"), 1)
    {
        if (!library.load() || !resolve(create, "mosquitto_new") ||
            !resolve(login, "mosquitto_username_pw_set") ||
            !resolve(connect, "mosquitto_connect") || !resolve(loopStart, "mosquitto_loop_start") ||
            !resolve(send, "mosquitto_publish") || !resolve(disconnect, "mosquitto_disconnect") ||
            !resolve(loopStop, "mosquitto_loop_stop") || !resolve(destroy, "mosquitto_destroy"))
            return;
        client = create(nullptr, true, nullptr);
        ready = client != nullptr &&
                login(client, user.toUtf8().constData(), password.toUtf8().constData()) ==
                    MOSQ_ERR_SUCCESS &&
                connect(client, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS &&
                loopStart(client) == MOSQ_ERR_SUCCESS;
    }
    ~Publisher()
    {
        if (client == nullptr)
            return;
        disconnect(client);
        loopStop(client, false);
        destroy(client);
    }
    Publisher(const Publisher &) = delete;
    Publisher &operator=(const Publisher &) = delete;

    bool isReady() const { return ready; }
    bool publish(const QByteArray &topic, const QByteArray &payload)
    {
        return send(client, nullptr, topic.constData(), int(payload.size()), payload.constData(), 1,
                    false) == MOSQ_ERR_SUCCESS;
    }

private:
    template <typename Function> bool resolve(Function &function, const char *name)
    {
        function = reinterpret_cast<Function>(library.resolve(name));
        return function != nullptr;
    }

    QLibrary library;
    decltype(&mosquitto_new) create = nullptr;
    decltype(&mosquitto_username_pw_set) login = nullptr;
    decltype(&mosquitto_connect) connect = nullptr;
    decltype(&mosquitto_loop_start) loopStart = nullptr;
    decltype(&mosquitto_publish) send = nullptr;
    decltype(&mosquitto_disconnect) disconnect = nullptr;
    decltype(&mosquitto_loop_stop) loopStop = nullptr;
    decltype(&mosquitto_destroy) destroy = nullptr;
    mosquitto *client = nullptr;
    bool ready = false;
};

} // namespace

int main(int argc, char *argv[])
{
    prepareBenchProcess();
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int idleSeconds =
        arguments.value(1) == QLatin1String("--idle") ? arguments.value(2).toInt() : 0;

    MosquittoBroker broker(user, password);
    if (!broker.start()) {
        std::fprintf(stderr, "the broker did not start\n");
        return 1;
    }
    HidFake::reset();
    const QByteArray reports[] = {lightReportFor(defaultStatuses[1].color),
                                  lightReportFor(defaultStatuses[2].color)};
    QElapsedTimer clock;
    QByteArray awaited;
    double reportMs = -1;
    HidFake::setWriteObserver([&](const QByteArray &written) {
        if (written == awaited && reportMs < 0)
            reportMs = clock.nsecsElapsed() / 1e6;
    });

    StatusController controller(defaultStatuses);
    controller.chooseStatus(1);

    const long rssBeforeKib = procField(QStringLiteral("/proc/self/status"), "VmRSS");
    const long pssBeforeKib = procField(QStringLiteral("/proc/self/smaps_rollup"), "Pss");
    MqttBridge bridge(controller);
    MqttSettings settings;
    settings.enabled = true;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = broker.port();
    settings.user = user;
    settings.topicPrefix = prefix;
    bridge.configure(settings, password);
    if (!waitFor([&] { return bridge.connectionState() == MqttConnection::State::Connected; })) {
        std::fprintf(stderr, "the bridge did not connect\n");
        return 1;
    }
    // State and discovery published, the subscription confirmed.
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    const long rssAfterKib = procField(QStringLiteral("/proc/self/status"), "VmRSS");
    const long pssAfterKib = procField(QStringLiteral("/proc/self/smaps_rollup"), "Pss");
    if (idleSeconds > 0)
        return measureIdle(idleSeconds, bridge);

    const QByteArray topic = (prefix + QStringLiteral("/set")).toUtf8();
    const QByteArray payloads[] = {"2", "3"};
    std::vector<double> publishToReportMs;
    {
        Publisher publisher(broker.port());
        if (!publisher.isReady()) {
            std::fprintf(stderr, "the bench's publisher did not connect\n");
            return 1;
        }
        for (int command = 0; command < commands; ++command) {
            reportMs = -1;
            awaited = reports[command % 2];
            clock.start();
            if (!publisher.publish(topic, payloads[command % 2]) ||
                !waitFor([&] { return reportMs >= 0; })) {
                std::fprintf(stderr, "command %d brought no report\n", command + 1);
                return 1;
            }
            publishToReportMs.push_back(reportMs);
        }
    }
    std::vector<double> processToReportMs;
    for (int command = 0; command < commands; ++command) {
        reportMs = -1;
        awaited = reports[command % 2];
        QProcess publish;
        publish.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        clock.start();
        publish.start(QStringLiteral("mosquitto_pub"),
                      {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                       QString::number(broker.port()), QStringLiteral("-u"), user,
                       QStringLiteral("-P"), password, QStringLiteral("-q"), QStringLiteral("1"),
                       QStringLiteral("-t"), QString::fromUtf8(topic), QStringLiteral("-m"),
                       QString::fromUtf8(payloads[command % 2])});
        if (!waitFor([&] { return reportMs >= 0; })) {
            std::fprintf(stderr, "mosquitto_pub %d brought no report\n", command + 1);
            return 1;
        }
        processToReportMs.push_back(reportMs);
        publish.waitForFinished(timeoutMs);
    }
    std::printf("{\"commands\": %d, \"publish_to_report_ms_median\": %.2f, "
                "\"publish_to_report_ms_max\": %.2f, \"mosquitto_pub_to_report_ms_median\": %.1f, "
                "\"rss_kib_before\": %ld, \"rss_kib_after\": %ld, \"pss_kib_before\": %ld, "
                "\"pss_kib_after\": %ld}\n",
                commands, percentile(publishToReportMs, 0.5),
                *std::max_element(publishToReportMs.begin(), publishToReportMs.end()),
                percentile(processToReportMs, 0.5), rssBeforeKib, rssAfterKib, pssBeforeKib,
                pssAfterKib);
    return 0;
}
