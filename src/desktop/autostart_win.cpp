// The per-user Run key of Windows, through QSettings' registry format.

#include "desktop/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace {

const QString runKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString valueName = QStringLiteral("Nudora");

// The command line that starts this executable, quoted for paths with spaces.
QString command()
{
    return QLatin1Char('"') + QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) +
           QLatin1Char('"');
}

} // namespace

namespace Autostart {

bool isEnabled()
{
    const QSettings run(runKey, QSettings::NativeFormat);
    const QString stored = run.value(valueName).toString();
    return stored == command() + QLatin1Char(' ') + startArgument() || stored == command();
}

bool setEnabled(bool enabled, QString *error)
{
    QSettings run(runKey, QSettings::NativeFormat);
    if (enabled)
        run.setValue(valueName, command() + QLatin1Char(' ') + startArgument());
    else
        run.remove(valueName);
    run.sync();
    if (run.status() == QSettings::NoError)
        return true;
    *error = QStringLiteral("Cannot change the Run key of the registry.");
    return false;
}

} // namespace Autostart
