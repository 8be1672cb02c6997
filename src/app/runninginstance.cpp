#include "app/runninginstance.h"

#include "launcher/commandline.h"
#include "status/statusargument.h"
#include "control/statuscontroller.h"
#include "core/nudoracore.h"
#include "instance/instancelog.h"
#include "instance/instanceserver.h"
#include "ui/afterfirstpaint.h"
#include "ui/mainwindow.h"
#include "ui/pngicon.h"

#include <QCoreApplication>
#include <QLoggingCategory>

RunningInstance::RunningInstance(const QString &serverName, const InstanceRequest &startRequest)
    : nudoraCore(std::make_unique<NudoraCore>())
{
    // A status given at start is the first one shown: no other colour
    // flashes on the light before it.
    if (startRequest.kind == InstanceRequestKind::SetStatus)
        startStatus = statusNumberFor(startRequest.argument, nudoraCore->controller().statuses());
    nudoraCore->start(startStatus);
    mainWindow = std::make_unique<MainWindow>(*nudoraCore);
    // 64 pixels serve the title bar and the task bar; a larger picture would
    // only cost decoding time at every start.
    mainWindow->setWindowIcon(pngIcon(QStringLiteral(":/icons/nudora-64.png")));
    // The server is made and listens once the window can answer and has been
    // painted, so that the socket does not hold back the first sight of the
    // window; a later start that comes earlier waits for it (see runNudora).
    runAfterFirstPaint(mainWindow.get(), [this, serverName] { listen(serverName); });
}

RunningInstance::~RunningInstance() = default;

void RunningInstance::listen(const QString &serverName)
{
    server = std::make_unique<InstanceServer>(
        [this](const InstanceRequest &request) { return carryOut(request); });
    if (!server->listen(serverName))
        qCWarning(lcInstance).noquote()
            << "Error: later starts cannot reach this Nudora:" << server->errorString();
    // A start that comes while this one ends finds nobody listening, waits
    // for the lock and becomes the instance itself.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, server.get(),
                     &InstanceServer::close);
}

namespace {

// What `nudora --current` prints: the status name, the colour and, when an
// automatic source decides what the light shows, which one.
QString currentText(const StatusController &controller)
{
    QString text =
        controller.shownStatus().name + QLatin1Char('\t') + controller.baseColor().name();
    if (controller.isAway())
        text += QStringLiteral("\taway");
    else if (controller.reason() == StatusController::Reason::Call)
        text += QStringLiteral("\tcall");
    else if (controller.reason() == StatusController::Reason::Slack)
        text += QStringLiteral("\tslack");
    else if (controller.reason() == StatusController::Reason::Mqtt)
        text += QStringLiteral("\tmqtt");
    return text;
}

} // namespace

// Commands go to the controller; nothing here waits on the user, so the
// reply goes out at once.
InstanceReply RunningInstance::carryOut(const InstanceRequest &request)
{
    StatusController &controller = nudoraCore->controller();
    switch (request.kind) {
    case InstanceRequestKind::Show:
        mainWindow->showAndRaise();
        return {InstanceReplyKind::Done, QString()};
    case InstanceRequestKind::SetStatus: {
        const StatusArray &statuses = controller.statuses();
        const int number = statusNumberFor(request.argument, statuses);
        if (number == 0)
            return {InstanceReplyKind::BadArgument, unknownStatusText(request.argument, statuses)};
        if (!controller.chooseStatus(number, StatusController::Reason::User))
            return {InstanceReplyKind::Failed,
                    QStringLiteral("Slack asked Nudora to slow down; the status buttons are "
                                   "paused for a few seconds. Try again then.")};
        return {InstanceReplyKind::Done, QString()};
    }
    case InstanceRequestKind::SetColor:
        if (!isColorArgument(request.argument))
            return {InstanceReplyKind::BadArgument, colorArgumentText(request.argument)};
        controller.pickColor(QColor(request.argument));
        return {InstanceReplyKind::Done, QString()};
    case InstanceRequestKind::Current:
        return {InstanceReplyKind::Done, currentText(controller)};
    case InstanceRequestKind::Quit:
        // After the reply has gone out.
        QMetaObject::invokeMethod(mainWindow.get(), &MainWindow::quit, Qt::QueuedConnection);
        return {InstanceReplyKind::Done, QString()};
    }
    return {InstanceReplyKind::Failed, QStringLiteral("Nudora does not know this request.")};
}
