#include "app/windowmodule.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

QString executableDirectory()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return QString();
    const QString file = QString::fromWCharArray(path, int(length));
    return QDir::fromNativeSeparators(QFileInfo(file).absolutePath());
}
