#include "app/startup.h"

#include "launcher/console.h"
#include "app/quitsignals.h"
#include "app/runninginstance.h"
#include "status/statusargument.h"
#include "settings/settingsstore.h"
#include "status/status.h"
#include "ui/highdpi.h"
#include "ui/mainwindow.h"

#include <QApplication>

namespace {

// Checks a --status argument against the statuses stored in settings.ini,
// before any widget exists. True when it names one.
bool namesStoredStatus(const QString &argument)
{
    const StatusArray stored = SettingsStore(settingsFilePath()).loadStatusesOrDefaults();
    if (statusNumberFor(argument, stored) != 0)
        return true;
    printText(stderr, unknownStatusText(argument, stored));
    return false;
}

} // namespace

int runInstance(int &argc, char **argv, const InstanceRequest &request, const QString &serverName,
                bool inTray)
{
    enableHighDpi();
    QApplication application(argc, argv);
#ifdef Q_OS_UNIX
    quitOnTerminationSignals(&application);
#endif
    if (request.kind == InstanceRequestKind::SetStatus && !namesStoredStatus(request.argument))
        return 2;
    return runApplication(serverName, request, inTray);
}

int runApplication(const QString &serverName, const InstanceRequest &request, bool inTray,
                   const std::function<void(MainWindow &)> &beforeShow)
{
    RunningInstance instance(serverName, request);
    if (request.kind != InstanceRequestKind::Show && instance.firstStatus() == 0) {
        // Checked before the window was built; the window runs on whatever
        // this says.
        const InstanceReply reply = instance.carryOut(request);
        if (reply.kind != InstanceReplyKind::Done)
            printText(stderr, reply.text);
    }
    if (beforeShow)
        beforeShow(instance.window());
    instance.window().showAtStart(inTray);
    return QApplication::exec();
}
