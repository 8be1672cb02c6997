#include "app/windowmodule.h"

#include "app/console.h"
#include "app/windowentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

InstanceStarter windowModuleStarter(const QString &moduleName)
{
    return [moduleName](int &argc, char **argv, const InstanceRequest &request,
                        const QString &serverName) {
        // Kept loaded until the process ends: the instance's objects live in it.
        QLibrary module(QDir(executableDirectory()).filePath(moduleName));
        const auto entry = reinterpret_cast<WindowEntry>(module.resolve(windowEntryName));
        if (!entry) {
            printText(stderr, QStringLiteral("Error: Nudora cannot load its window: %1")
                                  .arg(module.errorString()));
            return 1;
        }
        return entry(&argc, argv, &request, &serverName);
    };
}

#ifndef Q_OS_WIN
QString executableDirectory()
{
    // Linux names the running executable here; QCoreApplication would need
    // an application object, which the launcher does not build to start.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}
#endif
