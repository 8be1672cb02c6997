#include "instance/instancelocation.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

} // namespace

QString instanceLockPath()
{
    return QDir(runtimeFolder()).filePath(QStringLiteral("nudora.lock"));
}

QString instanceServerName()
{
#ifdef Q_OS_WIN
    // Pipe names are global; the user's name keeps users apart, and the
    // server's access option keeps others out.
    return QStringLiteral("nudora-") + qEnvironmentVariable("USERNAME");
#else
    return QDir(runtimeFolder()).filePath(QStringLiteral("nudora.socket"));
#endif
}
