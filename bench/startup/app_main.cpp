// The running instance started by the start-up main() runs (the window and the
// local server that later starts reach), on the simulated light and with a
// stored settings.ini:
//   nudora_bench_app --prepare DIR   writes DIR/settings.ini (statuses, token)
//   nudora_bench_app --prepare-without-token DIR
//                                    writes DIR/settings.ini (statuses, and
//                                    no token kept anywhere, as after a first
//                                    start without Slack)
//   nudora_bench_app DIR             quits at the first paint
//   nudora_bench_app --idle S DIR    stays idle S seconds after the first paint
//   nudora_bench_app --qt-version    prints the version of the Qt it runs with
// Slack is reached at a closed port on 127.0.0.1, so that a start with a
// token sends nothing off the machine.

#include "firstpaint.h"
#include "idlewatch.h"

#include "app/startup.h"
#include "config/appconfig.h"
#include "settings/settingsstore.h"
#include "slack/slackcredentialsfile.h"
#include "status/status.h"
#include "ui/highdpi.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int prepareSettings(bool withToken)
{
    registerStatusType();
    SettingsStore settings(settingsFilePath());
    const SettingsResults saved = settings.saveStatuses(defaultStatuses);
    const SettingsResult stored =
        withToken ? SlackCredentialsFile(settings).write(
                        {QStringLiteral("xoxp-1234567890-1234567890-1234567890123-"
                                        "0123456789abcdef0123456789abcdef"),
                         QString(), QDateTime()})
                  : settings.setValue(QStringLiteral("tokenStore"), QStringLiteral("none"));
    return saved == SettingsResults(3, SettingsResult::Ok) && stored == SettingsResult::Ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--qt-version") == 0) {
        std::printf("%s\n", qVersion());
        return 0;
    }
    enableHighDpi();
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool prepareWithToken = arguments.value(1) == QLatin1String("--prepare");
    const bool prepareWithoutToken = arguments.value(1) == QLatin1String("--prepare-without-token");
    const int idleSeconds =
        arguments.value(1) == QLatin1String("--idle") ? arguments.value(2).toInt() : 0;
    if (arguments.size() < 2 || (idleSeconds > 0 && arguments.size() < 4)) {
        std::fprintf(stderr,
                     "usage: %s [--prepare | --prepare-without-token | --idle SECONDS] "
                     "SETTINGS_DIR\n",
                     argv[0]);
        return 2;
    }
    overrideSettingsDirectory(arguments.last());
    if (prepareWithToken || prepareWithoutToken)
        return prepareSettings(prepareWithToken);
    AppConfig config = AppConfig::current();
    config.slackHost = QStringLiteral("127.0.0.1:9");
    AppConfig::override(config);

    // The probe is the window's child and goes with it; the idle watch
    // watches the whole application and outlives the window.
    std::unique_ptr<IdleWatch> idle;
    // A socket of its own, so that runs never meet an instance of the user.
    const QString socket =
        QDir(arguments.last())
            .filePath(QStringLiteral("nudora-%1.socket").arg(QCoreApplication::applicationPid()));
    return runApplication(socket, {}, false, [&idle, idleSeconds](MainWindow &window) {
        if (idleSeconds > 0)
            idle = std::make_unique<IdleWatch>(&window, idleSeconds);
        new FirstPaintProbe(&window, [&idle] {
            if (idle)
                idle->start();
            else
                QCoreApplication::quit();
        });
    });
}
