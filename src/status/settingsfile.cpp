/*
 * Works out where settings.ini lives and provides file operations that keep it private and replace
 * it whole. The path comes from the override directory when one is set, otherwise from the
 * location chosen at build time. The SettingsFile functions keep no state between calls: each
 * takes a file name, and a caller can compare two version results to tell whether the file changed
 * in between. Permissions are handled on Unix only; elsewhere those functions do nothing.
 */
#include "status/settingsfile.h"

#include "buildconfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// An empty string means no override, so passing one to overrideSettingsDirectory brings the normal
// path back.
QString &directoryOverride()
{
    static QString directory;
    return directory;
}

#ifdef Q_OS_UNIX
constexpr QFile::Permissions privatePermissions = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions ownerPermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions groupAndOthers = QFile::ReadGroup | QFile::WriteGroup |
                                              QFile::ExeGroup | QFile::ReadOther |
                                              QFile::WriteOther | QFile::ExeOther;

// Creates folder and its missing parents, each open to its owner only; leaves
// existing folders as they are.
void createPrivateFolders(const QString &folder)
{
    // Walks up to the first existing folder, prepending each step so that parents are made before
    // children: with only /a present, /a/b/c gives /a/b, then /a/b/c.
    QStringList missing;
    for (QDir dir(folder); !dir.exists() && !dir.isRoot();
         dir.setPath(QFileInfo(dir.path()).path()))
        missing.prepend(dir.path());
    for (const QString &path : std::as_const(missing)) {
        if (!QDir().mkdir(path))
            return;
        // The mode mkdir gives depends on the process umask, so the permissions are set
        // explicitly.
        QFile::setPermissions(path, ownerPermissions);
    }
}
#endif

} // namespace

SettingsLocation builtSettingsLocation()
{
    return NUDORA_PORTABLE ? SettingsLocation::BesideExecutable
                           : SettingsLocation::UserConfiguration;
}

QString settingsFilePath(SettingsLocation location, const QString &executableDirectory)
{
    // The folder is named here rather than taken from AppConfigLocation, whose
    // answer follows the executable's file name and the organisation name.
    const QString directory =
        location == SettingsLocation::BesideExecutable
            ? executableDirectory
            : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/nudora");
    return directory + QStringLiteral("/settings.ini");
}

QString settingsFilePath()
{
    if (!directoryOverride().isEmpty())
        return directoryOverride() + QStringLiteral("/settings.ini");
    return settingsFilePath(builtSettingsLocation(), QCoreApplication::applicationDirPath());
}

void overrideSettingsDirectory(const QString &directory)
{
    directoryOverride() = directory;
}

namespace SettingsFile {

bool Version::operator==(const Version &other) const
{
    return exists == other.exists && id == other.id && modified == other.modified &&
           size == other.size;
}

Version version(const QString &fileName)
{
    Version version;
    const QFileInfo info(fileName);
    version.exists = info.exists();
    if (!version.exists)
        return version;
    version.modified = info.lastModified().toMSecsSinceEpoch();
    version.size = info.size();
#ifdef Q_OS_UNIX
    // st_ino is POSIX; a rename over the file always changes it, also within
    // the same millisecond.
    struct stat status = {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) == 0)
        version.id = static_cast<qint64>(status.st_ino);
#endif
    return version;
}

void createPrivateIfMissing(const QString &fileName)
{
#ifdef Q_OS_UNIX
    createPrivateFolders(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    // NewOnly makes open fail on an existing file, whose contents and permissions then stay
    // untouched; a new file is restricted while still empty.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.setPermissions(privatePermissions);
#else
    Q_UNUSED(fileName)
#endif
}

void keepPrivate(const QString &fileName)
{
#ifdef Q_OS_UNIX
    // A missing file has no permissions.
    const QFile::Permissions current = QFile::permissions(fileName);
    if (current & groupAndOthers)
        QFile::setPermissions(fileName, current & ownerPermissions);
#else
    Q_UNUSED(fileName)
#endif
}

QByteArray read(const QString &fileName)
{
    // A file that cannot be opened gives empty bytes, the same size as an empty file.
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool replace(const QString &fileName, const QByteArray &bytes)
{
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file that commit renames over the target, so a failed open,
    // short write or failed commit leaves the old contents in place.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace SettingsFile
